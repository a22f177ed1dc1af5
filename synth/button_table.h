#ifndef INPUT_RELAY_SYNTH_BUTTON_TABLE_H_
#define INPUT_RELAY_SYNTH_BUTTON_TABLE_H_

#include <array>
#include <string_view>

#include "synth/input_state.h"

namespace input_relay {

struct ButtonSpec {
  Button button;
  std::string_view name;  // as on the wire, matched exactly
  CGEventType downType;
  CGEventType upType;
  CGEventType dragType;
  CGMouseButton mouseButton;
};

// In drag order: a move while several buttons are held drags the first of them in this table.
inline constexpr std::array<ButtonSpec, 3> kButtonTable = {{
    {Button::left, "l", kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGEventLeftMouseDragged,
     kCGMouseButtonLeft},
    {Button::right, "r", kCGEventRightMouseDown, kCGEventRightMouseUp, kCGEventRightMouseDragged,
     kCGMouseButtonRight},
    {Button::middle, "m", kCGEventOtherMouseDown, kCGEventOtherMouseUp, kCGEventOtherMouseDragged,
     kCGMouseButtonCenter},
}};

}  // namespace input_relay

#endif  // INPUT_RELAY_SYNTH_BUTTON_TABLE_H_
