// The X11 keyboard's keys by position and its latched modifiers, held as the left modifier keys.
#include "platform/x11/keyboard.h"

#include <X11/extensions/XTest.h>

#include <algorithm>

#include "platform/linux/key_positions.h"
#include "platform/linux/modifier_keys.h"
#include "platform/x11/keycode_claims.h"
#include "platform/x11/keymap.h"
#include "platform/x11/lent_bindings.h"

namespace input_relay::x11 {

bool postsKeycode(int keycode) {
  for (CGKeyCode macCode = 0; macCode < 0x80; ++macCode) {
    std::optional<uint16_t> evdevCode = evdevCodeAt(macCode);
    if (evdevCode && *evdevCode + kKeycodeOffset == static_cast<unsigned>(keycode)) return true;
  }
  return false;
}

X11Keyboard::X11Keyboard(Display* display, bool xkb, const std::vector<uint8_t>& lent)
    : display_(display), xkb_(xkb), lent_(lent) {
  findModifierKeys();
  Keymap keymap(display_);
  keysymsPerKeycode_ = keymap.perKeycode();
  for (int keycode = keymap.first(); keycode <= keymap.last(); ++keycode) {
    bool ours = std::find(lent_.begin(), lent_.end(), keycode) != lent_.end();
    if (!ours && everClaimed(display_, keycode)) claimedByOthers_.set(static_cast<size_t>(keycode));
  }
  textKeys_ = TextKeys(lent_, lentLevels(display_, xkb_));
  readOwnKeys();
}

// The modifier keys, wherever the keymap in force has them.
void X11Keyboard::findModifierKeys() {
  for (size_t i = 0; i < kModifierKeys.size(); ++i) {
    KeyCode keycode = XKeysymToKeycode(display_, kModifierKeys[i].keysym);
    if (keycode == 0) {
      keycode = static_cast<KeyCode>(*evdevCodeAt(kModifierKeys[i].macCode) + kKeycodeOffset);
    }
    modifierKeycodes_[i] = keycode;
  }
}

void X11Keyboard::holdModifiers(CGEventFlags flags) {
  for (size_t i = 0; i < kModifierKeys.size(); ++i) {
    bool wanted = (flags & kModifierKeys[i].flag) != 0;
    if (wanted == heldModifiers_[i]) continue;
    XTestFakeKeyEvent(display_, modifierKeycodes_[i], wanted ? True : False, CurrentTime);
    heldModifiers_[i] = wanted;
  }
}

void X11Keyboard::keyboard(const EmulatedEvent& event) {
  if (event.text) {
    typeChunk(*event.text, event.keyDown);
    return;
  }
  if (event.type == kCGEventFlagsChanged) {
    // The modifier keys match the event's flags already. An up lets the key go at the server
    // even when the relay did not press it: another relay may have ended holding it.
    if (event.keyDown) return;
    for (size_t i = 0; i < kModifierKeys.size(); ++i) {
      if (kModifierKeys[i].macCode != event.key) continue;
      XTestFakeKeyEvent(display_, modifierKeycodes_[i], False, CurrentTime);
      heldModifiers_[i] = false;
    }
    return;
  }
  std::optional<uint16_t> evdevCode = evdevCodeAt(event.key);
  if (!evdevCode) return;
  unsigned keycode = *evdevCode + kKeycodeOffset;
  keysDown_.set(keycode, event.keyDown);
  XTestFakeKeyEvent(display_, keycode, event.keyDown ? True : False, CurrentTime);
}

void X11Keyboard::releaseAll() {
  for (const auto& held : ownKeysHeld_)
    XTestFakeKeyEvent(display_, held.second, False, CurrentTime);
  ownKeysHeld_.clear();
  for (size_t keycode = 0; keycode < keysDown_.size(); ++keycode) {
    if (keysDown_.test(keycode)) {
      XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), False, CurrentTime);
    }
  }
  keysDown_.reset();
  holdModifiers(0);
}

}  // namespace input_relay::x11
