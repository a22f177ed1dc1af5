// What the tests against real servers share for running programs: spawning with the environment
// as it is, reading a child's output against a deadline, finding programs on the PATH, and a
// program run with pipes.
#ifndef INPUT_RELAY_TESTS_PROCESS_HELPERS_H_
#define INPUT_RELAY_TESTS_PROCESS_HELPERS_H_

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace input_relay {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll.
int remaining(Clock::time_point deadline);

// Appends what `fd` has to `buffer`, waiting until `deadline`; false at the end of its data or
// when the deadline passes.
bool readMore(int fd, std::string& buffer, Clock::time_point deadline);

// Starts `argv` (looked up on the PATH) with the file actions given; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions);

// Whether a program of that name is on the PATH.
bool installed(const std::string& program);

// Ends a child with SIGTERM and reaps it.
void endProcess(pid_t pid);

// Every wait of the tests ends after this long, whatever happens.
inline constexpr std::chrono::milliseconds kWaitLimit{10000};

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
  // Reads its output to the end and reaps it: its remaining output and its exit status (-1 when
  // the wait limit passed).
  std::pair<std::string, int> finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_PROCESS_HELPERS_H_
