#include <cstdio>
#include <string>

#include "platform/utf16.h"
#include "synth/operations.h"
#include "synth/post.h"

namespace input_relay {

namespace {

OperationResult postChunk(const InputState& state, std::span<const uint16_t> chunk, bool down) {
  CGEventRef event = CGEventCreateKeyboardEvent(state.source, 0, down);
  if (event != nullptr) CGEventKeyboardSetUnicodeString(event, chunk.size(), chunk.data());
  // Text carries shift alone: control, option or command would turn characters into shortcuts.
  return post(event, state.modifiers & kCGEventFlagMaskShift);
}

std::string cannotType(char32_t character) {
  char text[32];
  std::snprintf(text, sizeof text, "cannot type U+%04X", static_cast<unsigned>(character));
  return text;
}

}  // namespace

OperationResult type(InputState& state, std::span<const uint16_t> units) {
  if (units.empty()) return OperationResult::success();
  // A text the system would type with holes in it is refused whole, before any of it is posted.
  if (std::optional<char32_t> untypable = platform::firstUntypable(units)) {
    return OperationResult::failure(cannotType(*untypable));
  }
  platform::expectText(units);
  size_t t = 0;
  while (t < units.size()) {
    // A high surrogate takes the next unit with it, whatever that unit is, unless it is last.
    size_t length = utf16::isHighSurrogate(units[t]) && t + 1 < units.size() ? 2 : 1;
    std::span<const uint16_t> chunk = units.subspan(t, length);
    for (bool down : {true, false}) {
      OperationResult result = postChunk(state, chunk, down);
      if (!result.ok()) return result;
    }
    t += length;
    // A stop drops the rest of the text, after a whole character; the relay answers nothing more.
    if (platform::stopRequested()) break;
  }
  return OperationResult::success();
}

}  // namespace input_relay
