// The pointer of a Linux backend over the device that posts its motion, buttons and wheel: mouse
// and wheel events handed on to the device, the buttons held and the last move kept, and every
// button let go of at the end of input and on a stop signal. Used by the wlroots, KDE and GNOME
// backends; X11's server keeps the pointer itself.
#ifndef INPUT_RELAY_PLATFORM_LINUX_POINTER_H_
#define INPUT_RELAY_PLATFORM_LINUX_POINTER_H_

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/linux/evdev_buttons.h"
#include "platform/linux/held_input.h"
#include "platform/linux/wheel_steps.h"
#include "platform/own/linked_backend.h"

namespace input_relay {

// `Device` has moveTo(x, y), false where the point goes nowhere; button(code, Press); and
// scroll(WheelAxis, pixels), whose pixels are never zero and grow down and right as Linux systems
// count them (the relay's wheel grows up and left).
template <class Device>
class LinuxPointer {
 public:
  template <class... Arguments>
  explicit LinuxPointer(Arguments&&... arguments)
      : device_{std::forward<Arguments>(arguments)...} {}

  // A mouse or wheel event; others are not the pointer's.
  void deliver(const EmulatedEvent& event) {
    if (event.kind == EventKind::scrollWheel) {
      if (event.wheel1 != 0) device_.scroll(WheelAxis::vertical, downOrRight(event.wheel1));
      if (event.wheel2 != 0) device_.scroll(WheelAxis::horizontal, downOrRight(event.wheel2));
      return;
    }
    if (event.kind != EventKind::mouse) return;
    CGPoint at = event.location;
    switch (buttonChangeOf(event.type)) {
      case ButtonChange::press:
        button(at.x, at.y, evdevButton(event.button), Press::pressed);
        break;
      case ButtonChange::release:
        button(at.x, at.y, evdevButton(event.button), Press::released);
        break;
      case ButtonChange::none:
        moveTo(at.x, at.y);
        break;
    }
  }

  void releaseAll() {
    buttons_.letGoOfAll([this](uint32_t code) { device_.button(code, Press::released); });
  }
  // The system let go of the buttons itself (a session that ended).
  void forgetHeld() { buttons_.forget(); }

 private:
  static int32_t downOrRight(int32_t pixels) {
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::min(-static_cast<int64_t>(pixels), kMost));
  }
  void moveTo(double x, double y) {
    if (device_.moveTo(x, y)) buttons_.moved(x, y);
  }
  void button(double x, double y, uint32_t code, Press state) {
    if (buttons_.mustMoveTo(x, y)) moveTo(x, y);
    buttons_.set(code, state);
    device_.button(code, state);
  }

  Device device_;
  HeldButtons buttons_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_POINTER_H_
