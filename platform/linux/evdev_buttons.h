// Mouse events as the Linux backends post them: the button by its Linux evdev number (wlroots, KDE,
// GNOME), and whether the event presses it, lets it go or only moves the pointer (all four).
#ifndef INPUT_RELAY_PLATFORM_LINUX_EVDEV_BUTTONS_H_
#define INPUT_RELAY_PLATFORM_LINUX_EVDEV_BUTTONS_H_

#include <cstdint>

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

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_EVDEV_BUTTONS_H_
