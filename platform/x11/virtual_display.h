// Which keys the relay may borrow for text on X11: on a server whose only keyboards are ones no
// person can press (XTest's, and a virtual framebuffer's stand-in), the keys of the keymap that
// type no character are free for the length of the relay's run. Used by keycode_claims.h, and by
// the tests on fixtures of XInput's device list.
#ifndef INPUT_RELAY_PLATFORM_X11_VIRTUAL_DISPLAY_H_
#define INPUT_RELAY_PLATFORM_X11_VIRTUAL_DISPLAY_H_

#include <cstdint>
#include <span>
#include <string>

namespace input_relay::x11 {

// A slave keyboard as XInput lists it.
struct InputKeyboard {
  std::string name;
  bool xtest = false;  // it carries the server's "XTEST Device" property
};

// What keyboards a server has: none but ones that only the server or XTest drive, or some keyboard
// besides (a kernel device under Xorg, a VNC server's own keyboard, a nested server's).
enum class Keyboards : uint8_t { virtualOnly, physical };

// Xvfb's own keyboard is the stand-in it makes for the core keyboard: it has no input behind it.
Keyboards keyboardsOf(std::span<const InputKeyboard> slaves);

// Whether a key whose every keysym is `keysym`s like this one may carry text on a virtual display:
// a vendor's or an extra function key (multimedia, launch, F13 to F35, Undo, Find, Help, ...),
// which types no character. Never a character, a keypad, cursor or editing key, nor a modifier.
bool borrowableKeysym(uint32_t keysym);

// Whether an application acts on the key at `keycode` by its position, whatever it is bound to: a
// key that would navigate a browser, edit or launch rather than type.
bool actedOnByPosition(int keycode);

// What --check tells of the keys the relay may lend on such a server.
std::string lendingNote(Keyboards keyboards, size_t lendable);

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_VIRTUAL_DISPLAY_H_
