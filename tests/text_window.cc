#include "tests/text_window.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "tests/browser_text_area.h"

namespace input_relay {

bool TextWindow::start() {
  setenv(toolkit_.platform, "wayland", 1);
  child_ = std::make_unique<Process>(std::vector<std::string>{toolkit_.program});
  unsetenv(toolkit_.platform);
  return child_->readLine(std::chrono::seconds(30)) == "ready";
}

bool TextWindow::awaitKeys(Process& relay) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    relay.write("T 120\nK d 27\nK u 27\n");
    std::optional<std::string> hex = after(*child_, "text ", std::chrono::milliseconds(200));
    if (!hex || hex->empty()) continue;
    // The reports of earlier probes may still come: a last one, told apart, ends them.
    relay.write("T 35\nK d 27\nK u 27\n");
    while (std::optional<std::string> report = received()) {
      if (report->ends_with("#")) return true;
    }
    return false;
  }
  return false;
}

std::optional<std::string> TextWindow::received() {
  std::optional<std::string> hex = after(*child_, "text ");
  if (!hex) return std::nullopt;
  return fromHex(*hex);
}

}  // namespace input_relay
