// The pointer on mutter: absolute motion over the monitors' layout through the stream of the
// monitor under the point, buttons, and the wheel in whole steps with smooth scrolling below one.
#ifndef INPUT_RELAY_PLATFORM_GNOME_POINTER_H_
#define INPUT_RELAY_PLATFORM_GNOME_POINTER_H_

#include <cstdint>

#include "platform/evdev_buttons.h"
#include "platform/gnome/session.h"
#include "platform/held_input.h"
#include "platform/wheel_steps.h"

namespace input_relay::gnome {

class Pointer {
 public:
  explicit Pointer(Session& session) : session_(session) {}

  void moveTo(double x, double y);
  // At (x, y) (see HeldButtons).
  void button(double x, double y, uint32_t code, Press state);
  void scroll(WheelAxis axis, int32_t pixels);
  // Lets go of every button the relay holds.
  void releaseAll();
  // The session that held the buttons is gone, and with it the buttons.
  void forgetHeld() { buttons_.forget(); }

 private:
  Session& session_;
  HeldButtons buttons_;
  StepCounter vertical_;
  StepCounter horizontal_;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_POINTER_H_
