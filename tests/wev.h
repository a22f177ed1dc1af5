// wev, the Wayland event viewer, as an observer of what a compositor's clients receive: the
// events it prints, read back. Shared by the tests of every Wayland backend.
#ifndef INPUT_RELAY_TESTS_WEV_H_
#define INPUT_RELAY_TESTS_WEV_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/process_helpers.h"

namespace input_relay {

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
  // The wheel steps that a pointer's axis_discrete event ("discrete: -1") or, from wl_pointer
  // version 8 and wev 1.1, its axis_value120 ("value120: -120", 120 to a step) carries; none for
  // any other event.
  std::optional<double> wheelSteps() const;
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

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_WEV_H_
