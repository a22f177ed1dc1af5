// The relay's pointer on KWin: absolute motion in the compositor's global coordinates, buttons,
// and the wheel.
#ifndef INPUT_RELAY_PLATFORM_KDE_POINTER_H_
#define INPUT_RELAY_PLATFORM_KDE_POINTER_H_

#include <wayland-client.h>

#include <cstdint>

#include "platform/kde/connection.h"
#include "platform/linux/held_input.h"
#include "platform/linux/wheel_steps.h"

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

class FakePointer {
 public:
  explicit FakePointer(Connection& connection) : connection_(connection) {}

  // The device that LinuxPointer drives; a position that is no number goes nowhere.
  bool moveTo(double x, double y);
  void button(uint32_t code, Press state);
  void scroll(WheelAxis axis, int32_t pixels);

 private:
  Connection& connection_;
  AxisValues vertical_;
  AxisValues horizontal_;
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_POINTER_H_
