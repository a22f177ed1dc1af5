// The relay's virtual pointer: absolute motion over the compositor's output layout, buttons, and
// scrolling in pixels with whole wheel steps.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_POINTER_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_POINTER_H_

#include <cstdint>
#include <optional>

#include "platform/wayland/connection.h"
#include "platform/wheel_steps.h"

namespace input_relay::wayland {

// Where a point of the layout goes on the wire: motion_absolute takes whole numbers over an
// extent, so both are scaled up far enough to carry the fraction of a pixel the compositor keeps.
struct AbsolutePosition {
  uint32_t x;
  uint32_t y;
  uint32_t xExtent;
  uint32_t yExtent;
};
AbsolutePosition absolutePosition(double x, double y, const Box& layout);

enum class ButtonState : uint8_t { released, pressed };

class VirtualPointer {
 public:
  explicit VirtualPointer(Connection& connection);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  void moveTo(double x, double y);
  // At (x, y): the pointer is moved there first unless the relay's last move put it there.
  void button(double x, double y, uint32_t code, ButtonState state);
  // Pixels as the relay's wheel has them: positive is up and left.
  void scroll(int32_t vertical, int32_t horizontal);
  // Lets go of every button the relay holds.
  void releaseAll();

 private:
  void axis(uint32_t axis, int32_t pixels, StepCounter& steps);

  Connection& connection_;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  std::optional<std::pair<double, double>> lastMove_;
  std::vector<uint32_t> held_;  // the buttons pressed and not yet let go
  StepCounter vertical_;
  StepCounter horizontal_;
};

}  // namespace input_relay::wayland

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_POINTER_H_
