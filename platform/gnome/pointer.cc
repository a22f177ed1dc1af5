#include "platform/gnome/pointer.h"

#include <vector>

#include "platform/gnome/monitors.h"

namespace input_relay::gnome {

void Pointer::moveTo(double x, double y) {
  const std::vector<Monitor>& monitors = session_.monitors();
  std::optional<StreamPoint> to = streamPointAt(monitors, x, y);
  // Without a monitor there is nowhere to go.
  if (!to) return;
  session_.motionAbsolute(monitors[to->monitor].stream, to->x, to->y);
  lastMove_ = std::make_pair(x, y);
}

void Pointer::button(double x, double y, int32_t code, Press state) {
  // Mutter cannot tell the relay where the pointer is, so a press before any move of the relay's
  // acts where the pointer is, not at a position the relay only assumed at start-up.
  if (lastMove_ && (lastMove_->first != x || lastMove_->second != y)) moveTo(x, y);
  if (state == Press::pressed) {
    held_.insert(code);
  } else {
    held_.erase(code);
  }
  session_.button(code, state);
}

void Pointer::scroll(int32_t vertical, int32_t horizontal) {
  // Mutter's axes grow down and right, the relay's wheel up and left.
  axis(kAxisVertical, -vertical, vertical_);
  axis(kAxisHorizontal, -horizontal, horizontal_);
}

void Pointer::axis(uint32_t axis, int32_t pixels, StepCounter& steps) {
  if (pixels == 0) return;
  int32_t whole = steps.add(pixels);
  if (whole != 0) {
    session_.axisDiscrete(axis, whole);
  } else if (axis == kAxisVertical) {
    // Less than a step: a smooth scroll, which clients that count steps can ignore.
    session_.axis(0, pixels, kAxisSourceContinuous);
  } else {
    session_.axis(pixels, 0, kAxisSourceContinuous);
  }
}

void Pointer::releaseAll() {
  std::set<int32_t> held;
  held.swap(held_);
  for (int32_t code : held) session_.button(code, Press::released);
}

}  // namespace input_relay::gnome
