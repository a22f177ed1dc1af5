#include "platform/windows/pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace input_relay::windows {

namespace {

int onAxis(double value, int first, int size) {
  if (!(value >= first)) return first;
  double last = static_cast<double>(first) + size - 1;
  if (value >= last) return first + size - 1;
  return static_cast<int>(std::lround(value));
}

// Normalised coordinates run from the first pixel (0) to the last (65535). Windows truncates when
// it maps them back, so the smallest value that maps to the pixel is chosen, rounded up.
LONG normalised(int pixel, int first, int size) {
  if (size <= 1) return 0;
  int64_t scaled = (int64_t{pixel - first} * 65535 + size - 2) / (size - 1);
  return static_cast<LONG>(std::min<int64_t>(scaled, 65535));
}

}  // namespace

Pixel pixelAt(CGPoint point, const VirtualScreen& screen) {
  return {onAxis(point.x, screen.left, screen.width), onAxis(point.y, screen.top, screen.height)};
}

INPUT moveInput(Pixel pixel, const VirtualScreen& screen) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = normalised(pixel.x, screen.left, screen.width);
  input.mi.dy = normalised(pixel.y, screen.top, screen.height);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  return input;
}

std::optional<INPUT> buttonInput(CGEventType type) {
  DWORD flags = 0;
  switch (type) {
    case kCGEventLeftMouseDown:
      flags = MOUSEEVENTF_LEFTDOWN;
      break;
    case kCGEventLeftMouseUp:
      flags = MOUSEEVENTF_LEFTUP;
      break;
    case kCGEventRightMouseDown:
      flags = MOUSEEVENTF_RIGHTDOWN;
      break;
    case kCGEventRightMouseUp:
      flags = MOUSEEVENTF_RIGHTUP;
      break;
    case kCGEventOtherMouseDown:
      flags = MOUSEEVENTF_MIDDLEDOWN;
      break;
    case kCGEventOtherMouseUp:
      flags = MOUSEEVENTF_MIDDLEUP;
      break;
    default:
      return std::nullopt;
  }
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

int32_t WheelAxis::units(int64_t pixels) {
  // 100 pixels are 120 units: a pixel is six fifths of a unit.
  fifths_ += pixels * 6;
  int64_t whole = fifths_ / 5;
  fifths_ -= whole * 5;
  // A wheel input carries a 32-bit delta; the wire's largest scrolls reach past it, and what is
  // past it is dropped rather than scrolled later.
  return static_cast<int32_t>(std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

INPUT wheelInput(DWORD axis, int32_t units) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = axis;
  // The delta is signed, carried in an unsigned field.
  input.mi.mouseData = static_cast<DWORD>(units);
  return input;
}

}  // namespace input_relay::windows
