// Pointer input for Windows: pixels of the virtual screen, buttons and wheels.
#ifndef INPUT_RELAY_PLATFORM_WINDOWS_POINTER_H_
#define INPUT_RELAY_PLATFORM_WINDOWS_POINTER_H_

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/own_event_services.h"

namespace input_relay::windows {

// The bounding box of all monitors, in physical pixels; the primary monitor's top-left corner is
// (0, 0), so others may lie at negative coordinates.
struct VirtualScreen {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
};

struct Pixel {
  int x = 0;
  int y = 0;
  bool operator==(const Pixel&) const = default;
};

// The pixel nearest to `point` within the virtual screen; a coordinate that is not a number counts
// as the screen's first pixel on its axis.
Pixel pixelAt(CGPoint point, const VirtualScreen& screen);

// An absolute move to `pixel`, in the normalised coordinates (0 to 65535 over the virtual screen)
// that absolute mouse input takes.
INPUT moveInput(Pixel pixel, const VirtualScreen& screen);

// The input that presses or releases the button of a mouse event, none for moves and drags.
std::optional<INPUT> buttonInput(CGEventType type);

// One axis of the wheel in Windows' units, 120 to a notch, where the relay counts 100 pixels to a
// notch: the fraction of a unit that a scroll leaves is kept for the next one, so that small
// scrolls add up.
class WheelAxis {
 public:
  // The whole units that `pixels` make together with what earlier scrolls left over. The pixels
  // of a wheel may come negated, so they are taken in 64 bits.
  int32_t units(int64_t pixels);

 private:
  int64_t fifths_ = 0;  // fifths of a unit not yet scrolled
};

// A wheel input on the vertical (MOUSEEVENTF_WHEEL) or horizontal (MOUSEEVENTF_HWHEEL) axis.
INPUT wheelInput(DWORD axis, int32_t units);

}  // namespace input_relay::windows

#endif  // INPUT_RELAY_PLATFORM_WINDOWS_POINTER_H_
