// The relay's pointer on X11: motion, the three buttons and the wheel, made with XTest.
#ifndef INPUT_RELAY_PLATFORM_X11_POINTER_H_
#define INPUT_RELAY_PLATFORM_X11_POINTER_H_

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/own/linked_backend.h"

namespace input_relay {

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
  void notches(int64_t& pending, int32_t pixels, WheelButtons buttons);

  Display* display_ = nullptr;
  int width_ = 1;
  int height_ = 1;
  std::bitset<8> buttonsDown_;  // by X button number
  int64_t pendingVertical_ = 0;
  int64_t pendingHorizontal_ = 0;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_X11_POINTER_H_
