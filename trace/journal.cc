#include "trace/journal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace input_relay {

std::string jsonNumber(double value) {
  if (std::isnan(value)) return "\"nan\"";
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  char text[32];
  // Whole numbers that a double holds exactly read best without an exponent.
  if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Otherwise the fewest significant digits that read back exactly; 17 always do. (Floating-point
  // to_chars is not available on every system the trace tool builds on.)
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string journalLine(const EmulatedEvent& event) {
  std::string line = "{\"type\":" + std::to_string(event.type) +
                     ",\"flags\":" + std::to_string(event.flags) +
                     ",\"source\":" + (event.hasSource ? "true" : "false");
  switch (event.kind) {
    case EventKind::mouse:
      line += ",\"x\":" + jsonNumber(event.location.x) + ",\"y\":" + jsonNumber(event.location.y) +
              ",\"button\":" + std::to_string(event.button);
      if (event.clickState) line += ",\"click\":" + std::to_string(*event.clickState);
      break;
    case EventKind::keyboard:
      line += ",\"key\":" + std::to_string(event.key) +
              ",\"down\":" + (event.keyDown ? "true" : "false");
      if (event.text) {
        line += ",\"text\":[";
        for (size_t i = 0; i < event.text->size(); ++i) {
          if (i > 0) line += ',';
          line += std::to_string(static_cast<unsigned>((*event.text)[i]));
        }
        line += ']';
      }
      break;
    case EventKind::scrollWheel:
      line += ",\"units\":" + std::to_string(event.units) +
              ",\"wheels\":" + std::to_string(event.wheelCount) +
              ",\"wheel1\":" + std::to_string(event.wheel1) +
              ",\"wheel2\":" + std::to_string(event.wheel2) +
              ",\"wheel3\":" + std::to_string(event.wheel3);
      break;
    case EventKind::empty:
      break;
  }
  line += '}';
  return line;
}

}  // namespace input_relay
