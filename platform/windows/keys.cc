// Index: macOS virtual key codes, as Apple numbers them (the kVK_ constants of Carbon's
// HIToolbox/Events.h), which name positions on the US ANSI keyboard. Value: the PC key at the same
// position, by its scan code of set 1 (the codes the keyboard driver reports, as Microsoft's scan
// code tables list them beside the USB HID usage the key sends) and
// the virtual-key code (the VK_ constants of WinUser.h) that the US layout gives it.
#include "platform/windows/keys.h"

#include <array>

namespace input_relay::windows {

namespace {

constexpr PcKey kNone{0, 0, Extended::no};
constexpr Extended kExt = Extended::yes;
constexpr Extended kMain = Extended::no;

constexpr std::array<PcKey, 0x7F> kPcKeys = {{
    {0x1E, 'A', kMain},            // 0x00 A
    {0x1F, 'S', kMain},            // 0x01 S
    {0x20, 'D', kMain},            // 0x02 D
    {0x21, 'F', kMain},            // 0x03 F
    {0x23, 'H', kMain},            // 0x04 H
    {0x22, 'G', kMain},            // 0x05 G
    {0x2C, 'Z', kMain},            // 0x06 Z
    {0x2D, 'X', kMain},            // 0x07 X
    {0x2E, 'C', kMain},            // 0x08 C
    {0x2F, 'V', kMain},            // 0x09 V
    {0x56, VK_OEM_102, kMain},     // 0x0A ISO section: the extra key of 102-key keyboards
    {0x30, 'B', kMain},            // 0x0B B
    {0x10, 'Q', kMain},            // 0x0C Q
    {0x11, 'W', kMain},            // 0x0D W
    {0x12, 'E', kMain},            // 0x0E E
    {0x13, 'R', kMain},            // 0x0F R
    {0x15, 'Y', kMain},            // 0x10 Y
    {0x14, 'T', kMain},            // 0x11 T
    {0x02, '1', kMain},            // 0x12 1
    {0x03, '2', kMain},            // 0x13 2
    {0x04, '3', kMain},            // 0x14 3
    {0x05, '4', kMain},            // 0x15 4
    {0x07, '6', kMain},            // 0x16 6
    {0x06, '5', kMain},            // 0x17 5
    {0x0D, VK_OEM_PLUS, kMain},    // 0x18 =
    {0x0A, '9', kMain},            // 0x19 9
    {0x08, '7', kMain},            // 0x1A 7
    {0x0C, VK_OEM_MINUS, kMain},   // 0x1B -
    {0x09, '8', kMain},            // 0x1C 8
    {0x0B, '0', kMain},            // 0x1D 0
    {0x1B, VK_OEM_6, kMain},       // 0x1E ]
    {0x18, 'O', kMain},            // 0x1F O
    {0x16, 'U', kMain},            // 0x20 U
    {0x1A, VK_OEM_4, kMain},       // 0x21 [
    {0x17, 'I', kMain},            // 0x22 I
    {0x19, 'P', kMain},            // 0x23 P
    {0x1C, VK_RETURN, kMain},      // 0x24 Return -> Enter
    {0x26, 'L', kMain},            // 0x25 L
    {0x24, 'J', kMain},            // 0x26 J
    {0x28, VK_OEM_7, kMain},       // 0x27 '
    {0x25, 'K', kMain},            // 0x28 K
    {0x27, VK_OEM_1, kMain},       // 0x29 ;
    {0x2B, VK_OEM_5, kMain},       // 0x2A backslash
    {0x33, VK_OEM_COMMA, kMain},   // 0x2B ,
    {0x35, VK_OEM_2, kMain},       // 0x2C /
    {0x31, 'N', kMain},            // 0x2D N
    {0x32, 'M', kMain},            // 0x2E M
    {0x34, VK_OEM_PERIOD, kMain},  // 0x2F .
    {0x0F, VK_TAB, kMain},         // 0x30 Tab
    {0x39, VK_SPACE, kMain},       // 0x31 Space
    {0x29, VK_OEM_3, kMain},       // 0x32 `
    {0x0E, VK_BACK, kMain},        // 0x33 Delete -> Backspace
    kNone,                         // 0x34
    {0x01, VK_ESCAPE, kMain},      // 0x35 Escape
    {0x5C, VK_RWIN, kExt},         // 0x36 right Command -> right Windows logo key
    {0x5B, VK_LWIN, kExt},         // 0x37 Command -> left Windows logo key
    {0x2A, VK_LSHIFT, kMain},      // 0x38 Shift -> left Shift
    kNone,                         // 0x39 Caps Lock: a toggle, which the relay does not post
    {0x38, VK_LMENU, kMain},       // 0x3A Option -> left Alt
    {0x1D, VK_LCONTROL, kMain},    // 0x3B Control -> left Control
    {0x36, VK_RSHIFT, kMain},      // 0x3C right Shift
    {0x38, VK_RMENU, kExt},        // 0x3D right Option -> right Alt
    {0x1D, VK_RCONTROL, kExt},     // 0x3E right Control
    kNone,                         // 0x3F
    {0x68, VK_F17, kMain},         // 0x40 F17
    {0x53, VK_DECIMAL, kMain},     // 0x41 keypad .
    kNone,                         // 0x42
    {0x37, VK_MULTIPLY, kMain},    // 0x43 keypad *
    kNone,                         // 0x44
    {0x4E, VK_ADD, kMain},         // 0x45 keypad +
    kNone,                         // 0x46
    kNone,                         // 0x47 keypad Clear: Num Lock's place, no key of its own
    kNone,                         // 0x48
    kNone,                         // 0x49
    kNone,                         // 0x4A
    {0x35, VK_DIVIDE, kExt},       // 0x4B keypad /
    {0x1C, VK_RETURN, kExt},       // 0x4C keypad Enter
    kNone,                         // 0x4D
    {0x4A, VK_SUBTRACT, kMain},    // 0x4E keypad -
    {0x69, VK_F18, kMain},         // 0x4F F18
    {0x6A, VK_F19, kMain},         // 0x50 F19
    kNone,                         // 0x51 keypad =: no such key on a PC keypad
    {0x52, VK_NUMPAD0, kMain},     // 0x52 keypad 0
    {0x4F, VK_NUMPAD1, kMain},     // 0x53 keypad 1
    {0x50, VK_NUMPAD2, kMain},     // 0x54 keypad 2
    {0x51, VK_NUMPAD3, kMain},     // 0x55 keypad 3
    {0x4B, VK_NUMPAD4, kMain},     // 0x56 keypad 4
    {0x4C, VK_NUMPAD5, kMain},     // 0x57 keypad 5
    {0x4D, VK_NUMPAD6, kMain},     // 0x58 keypad 6
    {0x47, VK_NUMPAD7, kMain},     // 0x59 keypad 7
    {0x6B, VK_F20, kMain},         // 0x5A F20
    {0x48, VK_NUMPAD8, kMain},     // 0x5B keypad 8
    {0x49, VK_NUMPAD9, kMain},     // 0x5C keypad 9
    kNone,                         // 0x5D
    kNone,                         // 0x5E
    kNone,                         // 0x5F
    {0x3F, VK_F5, kMain},          // 0x60 F5
    {0x40, VK_F6, kMain},          // 0x61 F6
    {0x41, VK_F7, kMain},          // 0x62 F7
    {0x3D, VK_F3, kMain},          // 0x63 F3
    {0x42, VK_F8, kMain},          // 0x64 F8
    {0x43, VK_F9, kMain},          // 0x65 F9
    kNone,                         // 0x66
    {0x57, VK_F11, kMain},         // 0x67 F11
    kNone,                         // 0x68
    {0x64, VK_F13, kMain},         // 0x69 F13
    {0x67, VK_F16, kMain},         // 0x6A F16
    {0x65, VK_F14, kMain},         // 0x6B F14
    kNone,                         // 0x6C
    {0x44, VK_F10, kMain},         // 0x6D F10
    kNone,                         // 0x6E
    {0x58, VK_F12, kMain},         // 0x6F F12
    kNone,                         // 0x70
    {0x66, VK_F15, kMain},         // 0x71 F15
    {0x52, VK_INSERT, kExt},       // 0x72 Help: Apple's label for the key in Insert's place
    {0x47, VK_HOME, kExt},         // 0x73 Home
    {0x49, VK_PRIOR, kExt},        // 0x74 Page Up
    {0x53, VK_DELETE, kExt},       // 0x75 Forward Delete -> Delete
    {0x3E, VK_F4, kMain},          // 0x76 F4
    {0x4F, VK_END, kExt},          // 0x77 End
    {0x3C, VK_F2, kMain},          // 0x78 F2
    {0x51, VK_NEXT, kExt},         // 0x79 Page Down
    {0x3B, VK_F1, kMain},          // 0x7A F1
    {0x4B, VK_LEFT, kExt},         // 0x7B Left
    {0x4D, VK_RIGHT, kExt},        // 0x7C Right
    {0x50, VK_DOWN, kExt},         // 0x7D Down
    {0x48, VK_UP, kExt},           // 0x7E Up
}};

struct ModifierKey {
  CGEventFlags flag;
  PcKey key;
};

// Latched modifiers are held on the left-hand keys, as a user holds them.
constexpr std::array<ModifierKey, 4> kModifierKeys = {{
    {kCGEventFlagMaskShift, {0x2A, VK_LSHIFT, kMain}},
    {kCGEventFlagMaskControl, {0x1D, VK_LCONTROL, kMain}},
    {kCGEventFlagMaskAlternate, {0x38, VK_LMENU, kMain}},
    {kCGEventFlagMaskCommand, {0x5B, VK_LWIN, kExt}},
}};

}  // namespace

std::optional<PcKey> pcKeyAt(CGKeyCode macCode) {
  if (macCode >= kPcKeys.size()) return std::nullopt;
  const PcKey& key = kPcKeys[macCode];
  if (key.virtualKey == 0) return std::nullopt;
  return key;
}

INPUT keyInput(PcKey key, KeyMotion motion) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  // Both codes go along: the virtual key is what programs read, and the scan code and extended
  // flag tell them which of two keys with one virtual key it was.
  input.ki.wVk = key.virtualKey;
  input.ki.wScan = key.scanCode;
  if (key.extended == Extended::yes) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  if (motion == KeyMotion::release) input.ki.dwFlags |= KEYEVENTF_KEYUP;
  return input;
}

void appendModifierChanges(CGEventFlags held, CGEventFlags wanted, std::vector<INPUT>& inputs) {
  for (const ModifierKey& modifier : kModifierKeys) {
    bool isHeld = (held & modifier.flag) != 0;
    bool isWanted = (wanted & modifier.flag) != 0;
    if (isHeld != isWanted) {
      inputs.push_back(keyInput(modifier.key, isWanted ? KeyMotion::press : KeyMotion::release));
    }
  }
}

}  // namespace input_relay::windows
