#include "platform/kde/pointer.h"

#include <algorithm>
#include <cmath>

#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// One wheel step: 100 pixels of the relay's wheel, and a value of 15 in KWin's axis, as libinput
// reports one step of a real wheel.
constexpr int64_t kPixelsPerStep = 100;
constexpr int64_t kValuePerStep = 15;
constexpr int64_t kFixedOne = 256;
// The wire's fixed-point numbers end near 8 million.
constexpr double kLargestFixed = (1 << 23) - 1;

}  // namespace

wl_fixed_t AxisValues::add(int64_t pixels) {
  pending_ += pixels * kValuePerStep * kFixedOne;
  int64_t fixed = pending_ / kPixelsPerStep;
  pending_ -= fixed * kPixelsPerStep;
  constexpr int64_t kLargest = static_cast<int64_t>(kLargestFixed) * kFixedOne;
  return static_cast<wl_fixed_t>(std::clamp(fixed, -kLargest, kLargest));
}

bool FakePointer::moveTo(double x, double y) {
  // Others than no number stay within what the wire carries.
  if (std::isnan(x) || std::isnan(y)) return false;
  x = std::clamp(x, -kLargestFixed, kLargestFixed);
  y = std::clamp(y, -kLargestFixed, kLargestFixed);
  org_kde_kwin_fake_input_pointer_motion_absolute(connection_.fakeInput(), wl_fixed_from_double(x),
                                                  wl_fixed_from_double(y));
  return true;
}

void FakePointer::button(uint32_t code, Press state) {
  org_kde_kwin_fake_input_button(
      connection_.fakeInput(), code,
      state == Press::pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
}

void FakePointer::scroll(WheelAxis axis, int32_t pixels) {
  bool vertical = axis == WheelAxis::vertical;
  wl_fixed_t value = (vertical ? vertical_ : horizontal_).add(pixels);
  // Less than the wire's smallest value: it waits for the next scroll on this axis.
  if (value == 0) return;
  org_kde_kwin_fake_input_axis(
      connection_.fakeInput(),
      vertical ? WL_POINTER_AXIS_VERTICAL_SCROLL : WL_POINTER_AXIS_HORIZONTAL_SCROLL, value);
}

}  // namespace input_relay::kde
