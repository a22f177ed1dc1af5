#include "platform/wlroots/pointer.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/wayland_client/clock.h"
#include "wayland_protocols/virtual_pointer_unstable_v1.h"

namespace input_relay::wlroots {

namespace {

using wayland_client::timestamp;

// Steps of the wire per pixel: wlroots computes a position as x / x_extent of the layout's width
// in doubles, and the cursor keeps it as a double, which clients receive in 1/256 of a pixel.
constexpr double kStepsPerPixel = 256;

// One coordinate, kept inside the layout; a value that is not a number counts as its start.
uint32_t scaled(double value, double origin, uint32_t extent) {
  double steps = std::round((value - origin) * kStepsPerPixel);
  if (!(steps > 0)) return 0;
  return steps >= extent ? extent : static_cast<uint32_t>(steps);
}

uint32_t extentOf(double size) {
  double steps = std::round(size * kStepsPerPixel);
  constexpr double kLargest = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::clamp(steps, 1.0, kLargest));
}

}  // namespace

AbsolutePosition absolutePosition(double x, double y, const Box& layout) {
  uint32_t xExtent = extentOf(layout.width);
  uint32_t yExtent = extentOf(layout.height);
  return {scaled(x, layout.x, xExtent), scaled(y, layout.y, yExtent), xExtent, yExtent};
}

VirtualPointer::VirtualPointer(Connection& connection) : connection_(connection) {
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection.pointerManager(),
                                                                    connection.seat());
}

VirtualPointer::~VirtualPointer() {
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
}

bool VirtualPointer::moveTo(double x, double y) {
  // Outputs may have changed since the compositor last had the relay's attention.
  connection_.readNews();
  std::optional<Box> layout = connection_.layout();
  if (!layout) return false;
  AbsolutePosition to = absolutePosition(x, y, *layout);
  connection_.pace(2);
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, timestamp(), to.x, to.y, to.xExtent,
                                          to.yExtent);
  zwlr_virtual_pointer_v1_frame(pointer_);
  return true;
}

void VirtualPointer::button(uint32_t code, Press state) {
  connection_.pace(2);
  zwlr_virtual_pointer_v1_button(
      pointer_, timestamp(), code,
      state == Press::pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
}

void VirtualPointer::scroll(WheelAxis wheelAxis, int32_t pixels) {
  bool vertical = wheelAxis == WheelAxis::vertical;
  uint32_t axis = vertical ? WL_POINTER_AXIS_VERTICAL_SCROLL : WL_POINTER_AXIS_HORIZONTAL_SCROLL;
  int32_t whole = (vertical ? vertical_ : horizontal_).add(pixels);
  // The wire's fixed-point numbers end near 8 million.
  constexpr int32_t kLargestFixed = (1 << 23) - 1;
  wl_fixed_t value = wl_fixed_from_int(std::clamp(pixels, -kLargestFixed, kLargestFixed));
  connection_.pace(3);
  if (whole != 0) {
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(pointer_, timestamp(), axis, value, whole);
  } else {
    // Less than a step: a smooth scroll, which clients that count steps can ignore.
    zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_CONTINUOUS);
    zwlr_virtual_pointer_v1_axis(pointer_, timestamp(), axis, value);
  }
  zwlr_virtual_pointer_v1_frame(pointer_);
}

}  // namespace input_relay::wlroots
