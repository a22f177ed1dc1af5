#include "synth/button_table.h"
#include "synth/operations.h"
#include "synth/post.h"

namespace input_relay {

OperationResult move(InputState& state, DisplayPoint target) {
  state.position = target;
  CGEventType type = kCGEventMouseMoved;
  CGMouseButton mouseButton = kCGMouseButtonLeft;
  for (const ButtonSpec& row : kButtonTable) {
    if (state.heldButtons.contains(row.button)) {
      type = row.dragType;
      mouseButton = row.mouseButton;
      break;
    }
  }
  CGEventRef event =
      CGEventCreateMouseEvent(state.source, type, CGPoint{target.x, target.y}, mouseButton);
  return post(event, state.modifiers);
}

}  // namespace input_relay
