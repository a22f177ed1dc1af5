#include "platform/gnome/pointer.h"

#include <vector>

#include "platform/gnome/monitors.h"

namespace input_relay::gnome {

bool Pointer::moveTo(double x, double y) {
  const std::vector<Monitor>& monitors = session.monitors();
  std::optional<StreamPoint> to = streamPointAt(monitors, x, y);
  if (!to) return false;
  session.motionAbsolute(monitors[to->monitor].stream, to->x, to->y);
  return true;
}

void Pointer::button(uint32_t code, Press state) {
  session.button(static_cast<int32_t>(code), state);
}

void Pointer::scroll(WheelAxis axis, int32_t pixels) {
  bool isVertical = axis == WheelAxis::vertical;
  int32_t whole = (isVertical ? vertical : horizontal).add(pixels);
  if (whole != 0) {
    session.axisDiscrete(isVertical ? kAxisVertical : kAxisHorizontal, whole);
  } else if (isVertical) {
    // Less than a step: a smooth scroll, which clients that count steps can ignore.
    session.axis(0, pixels, kAxisSourceContinuous);
  } else {
    session.axis(pixels, 0, kAxisSourceContinuous);
  }
}

}  // namespace input_relay::gnome
