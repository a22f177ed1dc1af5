#include "synth/button_table.h"
#include "synth/operations.h"
#include "synth/post.h"

OperationResult move(InputState& state, DisplayPoint target) {
  state.position = target;
  CGEventType type = kCGEventMouseMoved;
  CGMouseButton mouseButton = kCGMouseButtonLeft;
  for (const ButtonSpec& spec : kButtonTable) {
    if (state.heldButtons.contains(spec.button)) {
      type = spec.dragType;
      mouseButton = spec.mouseButton;
      break;
    }
  }
  CGEventRef event =
      CGEventCreateMouseEvent(state.source, type, CGPoint{target.x, target.y}, mouseButton);
  return post(event, state.modifiers);
}
