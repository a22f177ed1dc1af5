// The pointer on mutter: absolute motion over the monitors' layout through the stream of the
// monitor under the point, buttons, and the wheel in whole steps with smooth scrolling below one.
#ifndef INPUT_RELAY_PLATFORM_GNOME_POINTER_H_
#define INPUT_RELAY_PLATFORM_GNOME_POINTER_H_

#include <cstdint>

#include "platform/gnome/session.h"
#include "platform/linux/held_input.h"
#include "platform/linux/wheel_steps.h"

namespace input_relay::gnome {

// The device that LinuxPointer drives on mutter: a session's pointer calls, and the wheel's steps.
struct Pointer {
  Session& session;
  StepCounter vertical;
  StepCounter horizontal;

  // False without a monitor to move to.
  bool moveTo(double x, double y);
  void button(uint32_t code, Press state);
  void scroll(WheelAxis axis, int32_t pixels);
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_POINTER_H_
