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
  std::optional<char32_t> untypable = platform::firstUntypable(units);
  if (!untypable) untypable = platform::prepareText(units);
  if (untypable) return OperationResult::failure(cannotType(*untypable));
  OperationResult result = OperationResult::success();
  utf16::walkChunks(units, [&](std::span<const uint16_t> chunk) {
    for (bool down : {true, false}) {
      result = postChunk(state, chunk, down);
      if (!result.ok()) return false;
    }
    // A stop drops the rest of the text, after a whole character; the relay answers nothing more.
    return !platform::stopRequested();
  });
  return result;
}

}  // namespace input_relay
