#include "platform/x11/virtual_display.h"

#include <algorithm>
#include <array>

#include "platform/linux/key_positions.h"

namespace input_relay::x11 {

namespace {

// The name Xvfb gives the keyboard it makes in place of a device.
constexpr std::string_view kFramebufferKeyboard = "Xvfb keyboard";

// Keysym ranges (X11's keysymdef.h and XF86keysym.h).
constexpr uint32_t kVendorFirst = 0x10080000;  // XF86's multimedia and launch keys
constexpr uint32_t kVendorLast = 0x1008FFFF;
constexpr uint32_t kSunFirst = 0x1005FF00;  // Sun's Props, Front, Copy, Open, ...
constexpr uint32_t kSunLast = 0x1005FFFF;
// XF86's Switch_VT_1 to _12, Ungrab, ClearGrab, Next_VMode, Prev_VMode and the grab logs: keys that
// act on the server itself.
constexpr uint32_t kServerActionsFirst = 0x1008FE01;
constexpr uint32_t kServerActionsLast = 0x1008FE2F;
constexpr uint32_t kPause = 0xFF13;
constexpr uint32_t kSelect = 0xFF60;  // Select, Print, Execute, Insert, Undo, Redo, Menu, Find,
constexpr uint32_t kBreak = 0xFF6B;   // Cancel, Help, Break
constexpr uint32_t kInsert = 0xFF63;
constexpr uint32_t kF13 = 0xFFCA;
constexpr uint32_t kF35 = 0xFFE0;

// Keys that a browser takes for its commands by their position (their Linux input codes, which
// Chromium reads as DOM codes), whatever they are bound to: measured in Chromium 156, Back, Forward
// and Reload drop what they type, and Home turns the page into a new tab. The other command keys of
// the same kinds are left out as well: stop, edit (undo to cut, help, new, close, save, print),
// launch (mail, computer, calculator), bookmarks and search, menu, and power, sleep and wake-up.
static const std::array<int, 29> kCommandCodes = {
    116,                                                    // KEY_POWER
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138,  // KEY_STOP to KEY_HELP
    139, 140, 142, 143,                                     // KEY_MENU, CALC, SLEEP, WAKEUP
    155, 156, 157, 158, 159,                                // KEY_MAIL to KEY_FORWARD
    172, 173, 181, 182,                                     // KEY_HOMEPAGE, REFRESH, NEW, REDO
    206, 210, 217, 234,                                     // KEY_CLOSE, PRINT, SEARCH, SAVE
};

}  // namespace

bool actedOnByPosition(int keycode) {
  return std::find(kCommandCodes.begin(), kCommandCodes.end(),
                   keycode - static_cast<int>(kKeycodeOffset)) != kCommandCodes.end();
}

Keyboards keyboardsOf(std::span<const InputKeyboard> slaves) {
  bool others = std::any_of(slaves.begin(), slaves.end(), [](const InputKeyboard& keyboard) {
    return !keyboard.xtest && keyboard.name != kFramebufferKeyboard;
  });
  return others ? Keyboards::physical : Keyboards::virtualOnly;
}

bool borrowableKeysym(uint32_t keysym) {
  if (keysym >= kServerActionsFirst && keysym <= kServerActionsLast) return false;
  if (keysym >= kVendorFirst && keysym <= kVendorLast) return true;
  if (keysym >= kSunFirst && keysym <= kSunLast) return true;
  // Insert edits text in many clients; the rest of the range does nothing to it.
  if (keysym >= kSelect && keysym <= kBreak) return keysym != kInsert;
  return keysym == kPause || (keysym >= kF13 && keysym <= kF35);
}

std::string lendingNote(Keyboards keyboards, size_t lendable) {
  std::string count = std::to_string(lendable) + (lendable == 1 ? " key" : " keys");
  if (keyboards == Keyboards::virtualOnly) {
    return "a virtual display (XInput lists no keyboard but XTest's and the server's stand-in): "
           "the relay may lend " +
           count +
           " to text, those without keysyms and the function and multimedia keys that type no "
           "character, each given back as it was found";
  }
  return "a keyboard besides XTest's is present, so the relay lends only keycodes without "
         "keysyms: " +
         count + " here";
}

}  // namespace input_relay::x11
