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
  buttons_.moved(x, y);
}

void Pointer::button(double x, double y, uint32_t code, Press state) {
  if (buttons_.mustMoveTo(x, y)) moveTo(x, y);
  buttons_.set(code, state);
  session_.button(static_cast<int32_t>(code), state);
}

void Pointer::scroll(WheelAxis axis, int32_t pixels) {
  bool vertical = axis == WheelAxis::vertical;
  int32_t whole = (vertical ? vertical_ : horizontal_).add(pixels);
  if (whole != 0) {
    session_.axisDiscrete(vertical ? kAxisVertical : kAxisHorizontal, whole);
  } else if (vertical) {
    // Less than a step: a smooth scroll, which clients that count steps can ignore.
    session_.axis(0, pixels, kAxisSourceContinuous);
  } else {
    session_.axis(pixels, 0, kAxisSourceContinuous);
  }
}

void Pointer::releaseAll() {
  buttons_.letGoOfAll(
      [this](uint32_t code) { session_.button(static_cast<int32_t>(code), Press::released); });
}

}  // namespace input_relay::gnome
