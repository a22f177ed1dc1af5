// The pointer on mutter: absolute motion over the monitors' layout through the stream of the
// monitor under the point, buttons, and the wheel in whole steps with smooth scrolling below one.
#ifndef INPUT_RELAY_PLATFORM_GNOME_POINTER_H_
#define INPUT_RELAY_PLATFORM_GNOME_POINTER_H_

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "platform/gnome/session.h"
#include "platform/wheel_steps.h"

namespace input_relay::gnome {

class Pointer {
 public:
  explicit Pointer(Session& session) : session_(session) {}

  void moveTo(double x, double y);
  // At (x, y): the pointer is moved there first unless the relay's last move put it there.
  void button(double x, double y, int32_t code, Press state);
  // Pixels as the relay's wheel has them: positive is up and left.
  void scroll(int32_t vertical, int32_t horizontal);
  // Lets go of every button the relay holds.
  void releaseAll();
  // The session that held the buttons is gone, and with it the buttons.
  void forgetHeld() { held_.clear(); }

 private:
  void axis(uint32_t axis, int32_t pixels, StepCounter& steps);

  Session& session_;
  std::optional<std::pair<double, double>> lastMove_;
  std::set<int32_t> held_;
  StepCounter vertical_;
  StepCounter horizontal_;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_POINTER_H_
