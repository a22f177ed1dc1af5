// The relay's pointer on KWin: absolute motion in the compositor's global coordinates, buttons,
// and the wheel.
#ifndef INPUT_RELAY_PLATFORM_KDE_POINTER_H_
#define INPUT_RELAY_PLATFORM_KDE_POINTER_H_

#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/kde/connection.h"

namespace input_relay::kde {

// KWin's fake axis takes a value and no wheel steps: clients see smooth scrolling in the units of a
// wheel, in which one step of a real wheel is 15. Pixels of the relay's wheel (100 to a step) turn
// into that value with the rounding to the wire's 1/256 carried to the next scroll on that axis,
// so that whole steps add up to exact multiples of a step.
class AxisValues {
 public:
  wl_fixed_t add(int64_t pixels);

 private:
  // In 1/256 of a step's value times the pixels of a step, which holds every remainder exactly.
  int64_t pending_ = 0;
};

enum class ButtonState : uint8_t { released, pressed };

class FakePointer {
 public:
  explicit FakePointer(Connection& connection) : connection_(connection) {}

  void moveTo(double x, double y);
  // At (x, y): the pointer is moved there first unless the relay's last move put it there.
  void button(double x, double y, uint32_t code, ButtonState state);
  // Pixels as the relay's wheel has them: positive is up and left.
  void scroll(int32_t vertical, int32_t horizontal);
  void releaseAll();

 private:
  void axis(uint32_t axis, int32_t pixels, AxisValues& values);

  Connection& connection_;
  std::optional<std::pair<double, double>> lastMove_;
  AxisValues vertical_;
  AxisValues horizontal_;
  // The buttons held, by code from the first (left).
  std::array<bool, 3> held_{};
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_POINTER_H_
