// The relay's pointer on X11: motion, the three buttons and the wheel, made with XTest. Used by the
// X11 backend (backend.cc).
#ifndef INPUT_RELAY_PLATFORM_X11_POINTER_H_
#define INPUT_RELAY_PLATFORM_X11_POINTER_H_

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/linux/wheel_steps.h"
#include "platform/own/linked_backend.h"

namespace input_relay::x11 {

class X11Pointer {
 public:
  X11Pointer() = default;
  explicit X11Pointer(Display* display);

  void screenResized(int width, int height);
  // Where the pointer is; none when the server does not say.
  std::optional<CGPoint> position();

  void mouse(const EmulatedEvent& event);
  void scroll(const EmulatedEvent& event);
  // Lets go of every button the relay holds.
  void releaseAll();

 private:
  struct Position {
    int x = 0;
    int y = 0;
  };
  struct WheelButtons {
    unsigned positive;
    unsigned negative;
  };

  std::optional<Position> query();
  void notches(StepCounter& axis, int32_t pixels, WheelButtons buttons);

  Display* display_ = nullptr;
  int width_ = 1;
  int height_ = 1;
  std::bitset<8> buttonsDown_;  // by X button number
  StepCounter vertical_;
  StepCounter horizontal_;
};

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_POINTER_H_
