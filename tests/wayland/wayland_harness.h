// For the tests against a real Wayland compositor: sway, headless, started as an unprivileged user
// with a runtime directory of its own; programs run with pipes; and the events that wev reports.
#ifndef INPUT_RELAY_TESTS_WAYLAND_HARNESS_H_
#define INPUT_RELAY_TESTS_WAYLAND_HARNESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/process_helpers.h"

namespace input_relay::wayland_test {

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

// The programs the tests need and are missing, by name.
std::vector<std::string> missingPrograms();

// sway with the headless backend, one output of 1024 x 768 and a configuration of the tests' own,
// started as the user nobody when the tests run as root (sway refuses root). It answers once this
// object exists, and is ended with it.
class SwayServer {
 public:
  static std::unique_ptr<SwayServer> start();
  ~SwayServer();
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;

  const std::string& runtimeDir() const { return runtimeDir_; }
  const std::string& socket() const { return socket_; }
  // Points this process's XDG_RUNTIME_DIR and WAYLAND_DISPLAY at the server, for its children.
  void reachFromHere() const;
  // Runs one sway command through swaymsg; whether sway carried it out.
  bool command(const std::string& text) const;
  // SIGSTOP freezes the server, SIGCONT thaws it, SIGKILL ends it.
  void signal(int number) const;

 private:
  SwayServer() = default;
  pid_t pid_ = -1;
  std::string runtimeDir_;
  std::string socket_;
};

inline constexpr int kOutputWidth = 1024;
inline constexpr int kOutputHeight = 768;

// One event as wev prints it: "[12:      wl_pointer] button: serial: 7; ...", and the indented
// lines that follow it (a key's keysym and text, a modifier state's masks).
struct WevEvent {
  int object = 0;
  std::string interface;
  std::string name;
  std::string text;

  // The number after "label: " in the text; none when there is none.
  std::optional<double> number(std::string_view label) const;
  bool has(std::string_view part) const { return text.find(part) != std::string::npos; }
  // The text between "utf8: '" and the closing quote of a key event.
  std::string utf8() const;
  // The names that follow the depressed mask of a modifiers event ("Shift", "Control", ...).
  std::string depressed() const;
};

// wev in a window of its own, which sway makes fill the output. Events of a second object of an
// interface (wev asks for the pointer twice) are left out.
class Wev {
 public:
  Wev();
  bool running() const { return process_.running(); }
  // The next event; none when none comes within `wait`.
  std::optional<WevEvent> next(std::chrono::milliseconds wait = kWaitLimit);
  // The events up to and including the first of interface and name; none if it does not come.
  std::optional<std::vector<WevEvent>> until(std::string_view interface, std::string_view name);

 private:
  Process process_;
  std::optional<WevEvent> pending_;
  std::vector<std::pair<std::string, int>> objects_;
};

}  // namespace input_relay::wayland_test

#endif  // INPUT_RELAY_TESTS_WAYLAND_HARNESS_H_
