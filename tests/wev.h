// The observers of what a compositor's clients receive, shared by the tests of every Wayland
// backend: wev, the Wayland event viewer, with the events it prints read back, what they say
// (where the pointer went, what was typed, how far it scrolled) and the marker that ends the
// events of a test's commands; and foot, a terminal that keeps the text typed into it.
#ifndef INPUT_RELAY_TESTS_WEV_H_
#define INPUT_RELAY_TESTS_WEV_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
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

// The events of `interface` and `name` among `events`.
std::vector<WevEvent> named(const std::vector<WevEvent>& events, std::string_view interface,
                            std::string_view name);

// What the pressed keys among `events` typed.
std::string typedText(const std::vector<WevEvent>& events);

struct Point {
  double x;
  double y;
  bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& point);

// Where a pointer event (enter or motion) puts the pointer: "x, y: 512.500000, 384.250000".
std::optional<Point> pointOf(const WevEvent& event);

// Where the pointer is after `events`.
std::optional<Point> lastPoint(const std::vector<WevEvent>& events);

// The axis events of the pointer, each with the wheel steps that came before it in the frame.
struct Axis {
  int axis;
  double value;
  std::optional<double> discrete;
};

std::vector<Axis> axesOf(const std::vector<WevEvent>& events);

// What the relay is made to press after a test's commands, a character or a key that no test
// sends otherwise: where its key-down arrives, the events of the commands have all arrived.
struct WevMarker {
  std::string commands;  // the relay's lines that press it, each with its line feed
  std::string text;      // what its key types; empty for a key that types nothing
  double key = 0;        // else its key, as wev prints it (the evdev code + 8)

  bool pressedBy(const WevEvent& event) const;
};

// The markers of the backends' tests. "§", which no test types otherwise (wlroots: the relay's
// own keymap types any character).
inline const WevMarker kSectionSignMarker{"T 167\n", "\u00a7", 0};
// "-", which no test types otherwise, on the first level of the US and the German layout (GNOME:
// text typed with the desktop's layout).
inline const WevMarker kHyphenMarker{"T 45\n", "-", 0};
// F12 (evdev 88, 96 to wev), which no test presses otherwise (KDE).
inline const WevMarker kF12Marker{"K d 123\nK u 123\n", "", 88 + 8};

// wev in a window of its own, which sway makes fill the output. Events of a second object of an
// interface (wev asks for the pointer twice) are left out; at each announcement of the seat's, the
// first object of each interface to speak after it is followed (the last relay's may be gone).
class Wev {
 public:
  Wev();
  bool running() const { return process_.running(); }
  // The next event; none when none comes within `wait`.
  std::optional<WevEvent> next(std::chrono::milliseconds wait = kWaitLimit);
  // The events up to and including the first of interface and name; none if it does not come.
  std::optional<std::vector<WevEvent>> until(std::string_view interface, std::string_view name);
  // The events up to and including the `count`th key press that typed text; none if they do not
  // all come.
  std::optional<std::vector<WevEvent>> untilTyped(size_t count);
  // The events that come until none has come for `quiet`.
  std::vector<WevEvent> rest(std::chrono::milliseconds quiet);
  // Hands `commands` (lines) to `relay`, and then the marker; returns the events that came before
  // the marker's key-down, and reads its key-up, so that the next commands start after it.
  std::vector<WevEvent> play(Process& relay, const std::string& commands, const WevMarker& marker);

 private:
  Process process_;
  std::optional<WevEvent> pending_;
  std::vector<std::pair<std::string, int>> objects_;
};

// The keys and buttons that `events` leave pressed, as "key N" and "button N" by the numbers wev
// prints. A leave lets go of the keys or buttons of its device: its client no longer hears of them.
std::vector<std::string> leftPressed(const std::vector<WevEvent>& events);

// Whether the compositor goes on answering while a stop signal ends the relay, is frozen, or has
// just come back from a pause (SIGSTOP, then SIGCONT a second later), so that whatever the relay
// sent meanwhile is still ahead of it.
enum class CompositorState : uint8_t { answering, frozen, behind };
std::string stateName(const ::testing::TestParamInfo<CompositorState>& info);

// Sends `relay`, which is typing a long text, SIGTERM once wev has seen 20 of its characters,
// freezing the compositor first (SIGSTOP through `signalCompositor`) or pausing it a second where
// asked, and thawing it after. The relay must end by the signal within a second, within two when
// nothing answers it; where the compositor answers, wev must see nothing left pressed a second
// later.
void expectStopInTime(Process& relay, Wev& wev, CompositorState compositor,
                      const std::function<void(int)>& signalCompositor);

// The fixture that every Wayland backend's tests build on: the relay, started once the
// compositor is reachable, and wev, with the marker that ends the events of a test's commands.
class WevTest : public ::testing::Test {
 protected:
  explicit WevTest(const WevMarker& marker) : marker_(marker) {}

  // The relay before wev: clients ask the seat for a pointer and a keyboard only once it has them.
  void startRelay();
  void TearDown() override;
  // Hands `commands` (lines) to the relay and returns the events wev reported for them.
  std::vector<WevEvent> play(const std::string& commands) {
    return wev_->play(*relay_, commands, marker_);
  }

  std::unique_ptr<Process> relay_;
  std::unique_ptr<Wev> wev_;
  // Every command of every test is answered as the test expects it, so that at its end the relay
  // has nothing more to say and ends cleanly; false for a test that ended the relay itself.
  bool expectCleanEnd_ = true;

 private:
  const WevMarker& marker_;
};

// foot, a terminal whose shell copies what is typed into a file in `directory`, unchanged (raw
// mode, no echo): the text a client of the compositor received.
class FootTerminal {
 public:
  explicit FootTerminal(const std::string& directory);
  // Whether its shell runs.
  bool started() const { return appears(output_); }
  // What has arrived once `size` bytes have, or `wait` has passed.
  std::string typed(size_t size, std::chrono::milliseconds wait = kWaitLimit) const;

 private:
  static inline int terminals_ = 0;
  std::string output_;
  Process foot_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_WEV_H_
