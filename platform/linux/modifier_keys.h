// The modifier keys that hold the relay's latched modifiers on the Linux input systems, which have
// no flags of their own to set: the left key of each, where it sits and what it types. Shared by
// every Linux backend.
#ifndef INPUT_RELAY_PLATFORM_LINUX_MODIFIER_KEYS_H_
#define INPUT_RELAY_PLATFORM_LINUX_MODIFIER_KEYS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/own_event_services.h"

namespace input_relay {

// Where the left Shift key lies, which holds a latched Shift.
inline constexpr CGKeyCode kLeftShiftMacCode = 0x38;

struct ModifierKey {
  CGEventFlags flag;
  CGKeyCode macCode;  // the left key's virtual key code, as the relay's key table has it
  uint32_t keysym;    // what the key types: X11's keysym, which xkbcommon numbers alike
};

// Keysyms: XK_Shift_L, XK_Control_L, XK_Alt_L and XK_Super_L of X11/keysymdef.h.
inline constexpr std::array<ModifierKey, 4> kModifierKeys = {{
    {kCGEventFlagMaskShift, kLeftShiftMacCode, 0xFFE1},
    {kCGEventFlagMaskControl, 0x3B, 0xFFE3},
    {kCGEventFlagMaskAlternate, 0x3A, 0xFFE9},
    {kCGEventFlagMaskCommand, 0x37, 0xFFEB},
}};
// Where Shift is in that table.
inline constexpr size_t kShiftKey = 0;

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_MODIFIER_KEYS_H_
