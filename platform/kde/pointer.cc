#include "platform/kde/pointer.h"

#include <algorithm>
#include <cmath>

#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// Linux's first button code (linux/input-event-codes.h), the left button's.
constexpr uint32_t kFirstButton = 0x110;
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

void FakePointer::moveTo(double x, double y) {
  // A position that is no number goes nowhere; others stay within what the wire carries.
  if (std::isnan(x) || std::isnan(y)) return;
  x = std::clamp(x, -kLargestFixed, kLargestFixed);
  y = std::clamp(y, -kLargestFixed, kLargestFixed);
  org_kde_kwin_fake_input_pointer_motion_absolute(connection_.fakeInput(), wl_fixed_from_double(x),
                                                  wl_fixed_from_double(y));
  lastMove_ = std::make_pair(x, y);
}

void FakePointer::button(double x, double y, uint32_t code, ButtonState state) {
  // KWin does not tell a client where the pointer is, so a press before any move of the relay's
  // acts where the pointer is, not at a position the relay only assumed at start-up.
  if (lastMove_ && (lastMove_->first != x || lastMove_->second != y)) moveTo(x, y);
  bool pressed = state == ButtonState::pressed;
  if (code >= kFirstButton && code - kFirstButton < held_.size()) {
    held_[code - kFirstButton] = pressed;
  }
  org_kde_kwin_fake_input_button(
      connection_.fakeInput(), code,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
}

void FakePointer::scroll(int32_t vertical, int32_t horizontal) {
  // Wayland's axes grow down and right, the relay's wheel up and left.
  axis(WL_POINTER_AXIS_VERTICAL_SCROLL, -vertical, vertical_);
  axis(WL_POINTER_AXIS_HORIZONTAL_SCROLL, -horizontal, horizontal_);
}

void FakePointer::axis(uint32_t axis, int32_t pixels, AxisValues& values) {
  if (pixels == 0) return;
  wl_fixed_t value = values.add(pixels);
  // Less than the wire's smallest value: it waits for the next scroll on this axis.
  if (value == 0) return;
  org_kde_kwin_fake_input_axis(connection_.fakeInput(), axis, value);
}

void FakePointer::releaseAll() {
  for (uint32_t i = 0; i < held_.size(); ++i) {
    if (!held_[i]) continue;
    held_[i] = false;
    org_kde_kwin_fake_input_button(connection_.fakeInput(), kFirstButton + i,
                                   WL_POINTER_BUTTON_STATE_RELEASED);
  }
}

}  // namespace input_relay::kde
