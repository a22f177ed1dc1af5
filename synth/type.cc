#include "synth/operations.h"
#include "synth/post.h"

namespace input_relay {

namespace {

bool isHighSurrogate(uint16_t unit) { return (unit & 0xFC00) == 0xD800; }

OperationResult postChunk(const InputState& state, std::span<const uint16_t> chunk, bool down) {
  CGEventRef event = CGEventCreateKeyboardEvent(state.source, 0, down);
  if (event != nullptr) CGEventKeyboardSetUnicodeString(event, chunk.size(), chunk.data());
  // Text carries shift alone: control, option or command would turn characters into shortcuts.
  return post(event, state.modifiers & kCGEventFlagMaskShift);
}

}  // namespace

OperationResult type(InputState& state, std::span<const uint16_t> units) {
  if (!units.empty()) platform::expectText(units);
  size_t t = 0;
  while (t < units.size()) {
    // A high surrogate takes the next unit with it, whatever that unit is, unless it is last.
    size_t length = isHighSurrogate(units[t]) && t + 1 < units.size() ? 2 : 1;
    std::span<const uint16_t> chunk = units.subspan(t, length);
    for (bool down : {true, false}) {
      OperationResult result = postChunk(state, chunk, down);
      if (!result.ok()) return result;
    }
    t += length;
  }
  return OperationResult::success();
}

}  // namespace input_relay
