// A text window of the tests' own (GTK 4, Qt 6) on a Wayland desktop, for the desktop tests that
// type into the toolkits (tests/wlroots/, tests/gnome/, tests/kde/): it reports as
// tests/x11/text_report.h says.
#ifndef INPUT_RELAY_TESTS_TEXT_WINDOW_H_
#define INPUT_RELAY_TESTS_TEXT_WINDOW_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tests/process_helpers.h"

namespace input_relay {

struct Toolkit {
  const char* name;
  const char* program;   // empty where it was not built
  const char* platform;  // the variable that chooses the display system, set to Wayland
};

class TextWindow {
 public:
  explicit TextWindow(const Toolkit& toolkit) : toolkit_(toolkit) {}

  // Starts the window and waits until it is shown.
  bool start();
  // Types through `relay` until the window receives keys; false when it never does.
  bool awaitKeys(Process& relay);
  // What the window held when Escape was typed, as UTF-8; none when it does not say.
  std::optional<std::string> received(std::chrono::milliseconds wait = std::chrono::minutes(1));

 private:
  Toolkit toolkit_;
  std::unique_ptr<Process> child_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_TEXT_WINDOW_H_
