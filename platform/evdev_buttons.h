// Mouse and wheel events as the Linux backends post them: the button by its Linux evdev number,
// whether the event presses it, lets it go or only moves the pointer, and the wheel's axes.
#ifndef INPUT_RELAY_PLATFORM_EVDEV_BUTTONS_H_
#define INPUT_RELAY_PLATFORM_EVDEV_BUTTONS_H_

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/emulated_event.h"
#include "platform/held_input.h"
#include "platform/own_event_services.h"

namespace input_relay {

// BTN_LEFT, BTN_RIGHT and BTN_MIDDLE of linux/input-event-codes.h.
constexpr uint32_t evdevButton(CGMouseButton button) {
  if (button == kCGMouseButtonRight) return 0x111;
  if (button == kCGMouseButtonCenter) return 0x112;
  return 0x110;
}

enum class ButtonChange : uint8_t { none, press, release };

// Moves and drags change no button: the systems track which buttons are held themselves.
constexpr ButtonChange buttonChangeOf(CGEventType type) {
  switch (type) {
    case kCGEventLeftMouseDown:
    case kCGEventRightMouseDown:
    case kCGEventOtherMouseDown:
      return ButtonChange::press;
    case kCGEventLeftMouseUp:
    case kCGEventRightMouseUp:
    case kCGEventOtherMouseUp:
      return ButtonChange::release;
    default:
      return ButtonChange::none;
  }
}

enum class WheelAxis : uint8_t { vertical, horizontal };

// Hands a mouse or wheel event to a backend's pointer, which has moveTo(x, y), button(x, y, code,
// Press) and scroll(WheelAxis, pixels). The pixels of an axis that scrolls are never zero, and
// grow down and right as Linux systems count them, where the relay's wheel grows up and left.
template <class Pointer>
void deliverPointerEvent(Pointer& pointer, const EmulatedEvent& event) {
  if (event.kind == EventKind::scrollWheel) {
    auto toLinux = [](int32_t pixels) {
      constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
      return static_cast<int32_t>(std::min(-static_cast<int64_t>(pixels), kMost));
    };
    if (event.wheel1 != 0) pointer.scroll(WheelAxis::vertical, toLinux(event.wheel1));
    if (event.wheel2 != 0) pointer.scroll(WheelAxis::horizontal, toLinux(event.wheel2));
    return;
  }
  if (event.kind != EventKind::mouse) return;
  CGPoint at = event.location;
  switch (buttonChangeOf(event.type)) {
    case ButtonChange::press:
      pointer.button(at.x, at.y, evdevButton(event.button), Press::pressed);
      break;
    case ButtonChange::release:
      pointer.button(at.x, at.y, evdevButton(event.button), Press::released);
      break;
    case ButtonChange::none:
      pointer.moveTo(at.x, at.y);
      break;
  }
}

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_EVDEV_BUTTONS_H_
