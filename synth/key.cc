#include <string>

#include "synth/key_tables.h"
#include "synth/operations.h"
#include "synth/post.h"

namespace input_relay {

OperationResult key(InputState& state, Direction direction, int64_t code) {
  bool down = direction == Direction::down;
  if (std::optional<ModifierKey> modifier = lookupModifierKey(code)) {
    // Latched before the event exists, so the new flags stand even when it cannot be made.
    if (down) {
      state.modifiers |= modifier->flag;
    } else {
      state.modifiers &= ~modifier->flag;
    }
    CGEventRef event = CGEventCreateKeyboardEvent(state.source, modifier->code, down);
    if (event != nullptr) CGEventSetType(event, kCGEventFlagsChanged);
    return post(event, state.modifiers);
  }
  if (std::optional<CGKeyCode> macCode = lookupKeyCode(code)) {
    return post(CGEventCreateKeyboardEvent(state.source, *macCode, down), state.modifiers);
  }
  return OperationResult::failure("no key for " + std::to_string(code));
}

}  // namespace input_relay
