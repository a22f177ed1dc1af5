// Index: macOS virtual key codes, as Apple numbers them (the kVK_ constants of Carbon's
// HIToolbox/Events.h), which name positions on the US ANSI keyboard. Value: Linux input event
// codes (the KEY_ constants of linux/input-event-codes.h) of the key at the same position; both
// sides are paired through the USB HID keyboard usage that the key sends.
// 0: no key the relay posts there.
#include "platform/linux/key_positions.h"

#include <array>

namespace input_relay {

namespace {

constexpr std::array<uint16_t, 0x7F> kEvdevCodes = {
    30,   // 0x00 A
    31,   // 0x01 S
    32,   // 0x02 D
    33,   // 0x03 F
    35,   // 0x04 H
    34,   // 0x05 G
    44,   // 0x06 Z
    45,   // 0x07 X
    46,   // 0x08 C
    47,   // 0x09 V
    86,   // 0x0A ISO section: the extra key of 102-key keyboards
    48,   // 0x0B B
    16,   // 0x0C Q
    17,   // 0x0D W
    18,   // 0x0E E
    19,   // 0x0F R
    21,   // 0x10 Y
    20,   // 0x11 T
    2,    // 0x12 1
    3,    // 0x13 2
    4,    // 0x14 3
    5,    // 0x15 4
    7,    // 0x16 6
    6,    // 0x17 5
    13,   // 0x18 =
    10,   // 0x19 9
    8,    // 0x1A 7
    12,   // 0x1B -
    9,    // 0x1C 8
    11,   // 0x1D 0
    27,   // 0x1E ]
    24,   // 0x1F O
    22,   // 0x20 U
    26,   // 0x21 [
    23,   // 0x22 I
    25,   // 0x23 P
    28,   // 0x24 Return -> Enter
    38,   // 0x25 L
    36,   // 0x26 J
    40,   // 0x27 '
    37,   // 0x28 K
    39,   // 0x29 ;
    43,   // 0x2A backslash
    51,   // 0x2B ,
    53,   // 0x2C /
    49,   // 0x2D N
    50,   // 0x2E M
    52,   // 0x2F .
    15,   // 0x30 Tab
    57,   // 0x31 Space
    41,   // 0x32 `
    14,   // 0x33 Delete -> Backspace
    0,    // 0x34
    1,    // 0x35 Escape
    0,    // 0x36
    125,  // 0x37 Command -> left Super
    42,   // 0x38 Shift -> left Shift
    0,    // 0x39
    56,   // 0x3A Option -> left Alt
    29,   // 0x3B Control -> left Control
    0,    // 0x3C
    0,    // 0x3D
    0,    // 0x3E
    0,    // 0x3F
    187,  // 0x40 F17
    83,   // 0x41 keypad .
    0,    // 0x42
    55,   // 0x43 keypad *
    0,    // 0x44
    78,   // 0x45 keypad +
    0,    // 0x46
    0,    // 0x47
    0,    // 0x48
    0,    // 0x49
    0,    // 0x4A
    98,   // 0x4B keypad /
    0,    // 0x4C
    0,    // 0x4D
    74,   // 0x4E keypad -
    188,  // 0x4F F18
    189,  // 0x50 F19
    0,    // 0x51
    82,   // 0x52 keypad 0
    79,   // 0x53 keypad 1
    80,   // 0x54 keypad 2
    81,   // 0x55 keypad 3
    75,   // 0x56 keypad 4
    76,   // 0x57 keypad 5
    77,   // 0x58 keypad 6
    71,   // 0x59 keypad 7
    190,  // 0x5A F20
    72,   // 0x5B keypad 8
    73,   // 0x5C keypad 9
    0,    // 0x5D
    0,    // 0x5E
    0,    // 0x5F
    63,   // 0x60 F5
    64,   // 0x61 F6
    65,   // 0x62 F7
    61,   // 0x63 F3
    66,   // 0x64 F8
    67,   // 0x65 F9
    0,    // 0x66
    87,   // 0x67 F11
    0,    // 0x68
    183,  // 0x69 F13
    186,  // 0x6A F16
    184,  // 0x6B F14
    0,    // 0x6C
    68,   // 0x6D F10
    0,    // 0x6E
    88,   // 0x6F F12
    0,    // 0x70
    185,  // 0x71 F15
    110,  // 0x72 Help: Apple's label for the key in Insert's place
    102,  // 0x73 Home
    104,  // 0x74 Page Up
    111,  // 0x75 Forward Delete -> Delete
    62,   // 0x76 F4
    107,  // 0x77 End
    60,   // 0x78 F2
    109,  // 0x79 Page Down
    59,   // 0x7A F1
    105,  // 0x7B Left
    106,  // 0x7C Right
    108,  // 0x7D Down
    103,  // 0x7E Up
};

}  // namespace

std::optional<uint16_t> evdevCodeAt(CGKeyCode macCode) {
  if (macCode >= kEvdevCodes.size()) return std::nullopt;
  uint16_t code = kEvdevCodes[macCode];
  if (code == 0) return std::nullopt;
  return code;
}

}  // namespace input_relay
