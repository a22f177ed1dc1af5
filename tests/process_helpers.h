// What the tests against real servers share for running programs: spawning with the environment
// as it is, reading a child's output against a deadline, finding programs on the PATH, a program
// run with pipes; and for driving the relay, the skip (or failure) of a test whose programs are
// missing, and text as the relay's command and as UTF-8.
#ifndef INPUT_RELAY_TESTS_PROCESS_HELPERS_H_
#define INPUT_RELAY_TESTS_PROCESS_HELPERS_H_

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace input_relay {

using Clock = std::chrono::steady_clock;

// Every wait of the tests ends after this long, whatever happens.
inline constexpr std::chrono::milliseconds kWaitLimit{10000};

// Milliseconds left until `deadline`, for poll.
int remaining(Clock::time_point deadline);

// Appends what `fd` has to `buffer`, waiting until `deadline`; false at the end of its data or
// when the deadline passes.
bool readMore(int fd, std::string& buffer, Clock::time_point deadline);

// Starts `argv` (looked up on the PATH) with the file actions given; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions);

// Starts `argv` (looked up on the PATH) with no input and its output and errors appended to the
// file `log`; -1 when it cannot start.
pid_t spawnLogged(const std::vector<std::string>& argv, const std::string& log);

// Whether the child `pid` has ended by now; it is reaped if so.
bool ended(pid_t pid);

// Waits until `ready` holds, while the child `pid` runs: false when the wait limit passes, or when
// the child ends first, which is reaped then and its `pid` made -1.
template <typename Ready>
bool waitFor(pid_t& pid, Ready ready) {
  Clock::time_point deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    if (ready()) return true;
    if (ended(pid)) {
      pid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Whether a program of that name is on the PATH.
bool installed(const std::string& program);

// Those of `programs` that are not on the PATH.
std::vector<std::string> notInstalled(std::initializer_list<const char*> programs);

// The names of `variables` joined by " and ", when every one of them is set in the environment;
// none otherwise. CI sets INPUT_RELAY_REQUIRE_XVFB and the like where the servers must be there.
std::optional<std::string> requiredBy(std::initializer_list<const char*> variables);

// Skips a test (from the test or its SetUp) when a program it needs is missing (`missing`: their
// names), or fails it when the environment variables after it are all set.
#define REQUIRE_PROGRAMS(missing, ...)                                                      \
  do {                                                                                      \
    const std::vector<std::string> absent = (missing);                                      \
    if (!absent.empty()) {                                                                  \
      if (std::optional<std::string> required = ::input_relay::requiredBy({__VA_ARGS__})) { \
        FAIL() << absent[0] << " not installed, yet " << *required << " asks for it";       \
      }                                                                                     \
      GTEST_SKIP() << absent[0] << " not installed";                                        \
    }                                                                                       \
  } while (false)

// `text` in UTF-16.
std::u16string utf16(std::u32string_view text);

// "T" and the UTF-16 units of `text`.
std::string textCommand(std::u16string_view text);
std::string textCommand(std::u32string_view text);
// `count` characters drawn from `alphabet`, every one of them at least once, in an order that
// mixes them (and so the keys and levels that type them).
std::u32string mixedText(const std::u32string& alphabet, size_t count);

// `text` in UTF-8; a surrogate without its partner is encoded as it stands.
std::string utf8(std::u16string_view text);
std::string utf8(std::u32string_view text);

// The bytes of a file; empty when it cannot be read.
std::string contents(const std::string& path);

// Whether a file comes to be at `path` within the wait limit.
bool appears(const std::string& path);

// The delay after which the tests' desktops repeat a held key. A client repeats a key whose
// letting-go it has not read some time after the press (400 to 600 ms by the compositors'
// defaults); the relay lets go at once, but a machine that stalls the compositor that long between
// the two would make the text wrong through no fault of the relay's.
inline constexpr int kKeyRepeatDelayMs = 3000;

// GNOME's keyboard settings with that delay, written under `configHome` where GSettings' keyfile
// backend reads them for a program started with GSETTINGS_BACKEND=keyfile (mutter, phoc) and that
// folder as its configuration folder.
void writeGnomeKeyRepeatSettings(const std::string& configHome);

// Ends a child with SIGTERM and reaps it.
void endProcess(pid_t pid);

// A fixed sequence of numbers (splitmix64): the texts tests make from it are the same every run.
class NumberSequence {
 public:
  explicit NumberSequence(uint64_t seed) : state_(seed) {}
  // The next number of the sequence, below `bound`.
  uint64_t below(uint64_t bound) {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return (z ^ (z >> 31)) % bound;
  }

 private:
  uint64_t state_;
};

// A program started with pipes on its standard input and output; its standard error goes to
// `errors` (the test's own when empty). It is ended (SIGTERM) and reaped when the object goes.
class Process {
 public:
  explicit Process(const std::vector<std::string>& argv, const std::string& errors = "");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() const { return pid_ > 0; }
  void signal(int number);
  void write(std::string_view text);
  void closeInput();
  // The next line of its output without the line feed; none at the end of its output or when no
  // line comes within `wait`.
  std::optional<std::string> readLine(std::chrono::milliseconds wait = kWaitLimit);
  // Reads its output to the end and reaps it: its remaining output and its exit status (128 + the
  // signal when a signal ended it; -1 when it did not start or the wait limit passed).
  std::pair<std::string, int> finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

// The relay called from a shell: `relay` with `arguments` (actions), `input` on its standard input,
// and what it printed on standard output and standard error, with its exit status.
struct ShellCall {
  std::string out;
  std::string err;
  int status = -1;
};
ShellCall callFromShell(const std::string& relay, const std::vector<std::string>& arguments,
                        const std::string& input = "");

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_PROCESS_HELPERS_H_
