// The relay's virtual pointer: absolute motion over the compositor's output layout, buttons, and
// scrolling in pixels with whole wheel steps.
#ifndef INPUT_RELAY_PLATFORM_WLROOTS_POINTER_H_
#define INPUT_RELAY_PLATFORM_WLROOTS_POINTER_H_

#include <cstdint>
#include <optional>

#include "platform/linux/held_input.h"
#include "platform/linux/wheel_steps.h"
#include "platform/wlroots/connection.h"

namespace input_relay::wlroots {

// Where a point of the layout goes on the wire: motion_absolute takes whole numbers over an
// extent, so both are scaled up far enough to carry the fraction of a pixel the compositor keeps.
struct AbsolutePosition {
  uint32_t x;
  uint32_t y;
  uint32_t xExtent;
  uint32_t yExtent;
};
AbsolutePosition absolutePosition(double x, double y, const Box& layout);

class VirtualPointer {
 public:
  explicit VirtualPointer(Connection& connection);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  // The device that LinuxPointer drives: false while there is no output to move to.
  bool moveTo(double x, double y);
  void button(uint32_t code, Press state);
  // Whole steps where the pixels make them, smooth scrolling below one.
  void scroll(WheelAxis axis, int32_t pixels);

 private:
  Connection& connection_;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  StepCounter vertical_;
  StepCounter horizontal_;
};

}  // namespace input_relay::wlroots

#endif  // INPUT_RELAY_PLATFORM_WLROOTS_POINTER_H_
