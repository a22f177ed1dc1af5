/*
 * Runs a toolkit's window as a child process and reads its reports: "ready" once shown, then the
 * text in hexadecimal.
 */
#include "tests/text_window.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "tests/browser_text_area.h"

namespace input_relay {

bool TextWindow::start() {
  // Set only while the child is created, so it inherits the variable and processes started later
  // do not.
  setenv(toolkit_.platform, "wayland", 1);
  child_ = std::make_unique<Process>(std::vector<std::string>{toolkit_.program});
  unsetenv(toolkit_.platform);
  return child_->readLine(std::chrono::seconds(30)) == "ready";
}

bool TextWindow::awaitKeys(Process& relay) {
  return awaitKeysByProbes(relay, 50,
                           [this](std::chrono::milliseconds wait) { return received(wait); });
}

std::optional<std::string> TextWindow::received(std::chrono::milliseconds wait) {
  std::optional<std::string> hex = after(*child_, "text ", wait);
  if (!hex) return std::nullopt;
  return fromHex(*hex);
}

}  // namespace input_relay
