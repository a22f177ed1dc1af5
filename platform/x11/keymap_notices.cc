// The X11 keyboard's answer to the server's keymap notices: its own changes passed over, a keymap
// replaced whole reconciled with the keycodes lent to text, any other change read again.
#include <X11/keysym.h>

#include <algorithm>

#include "platform/x11/keyboard.h"
#include "platform/x11/keycode_claims.h"
#include "platform/x11/keymap.h"
#include "platform/x11/lent_bindings.h"

namespace input_relay::x11 {

namespace {

// A keymap's first columns: the two levels of the first group, then of the second.
constexpr size_t kTwoGroupsColumns = 4;

}  // namespace

// The keymap was replaced: by a new layout, or by the server itself, which hands each keyboard
// device's keymap to clients when input starts coming from another device.
void X11Keyboard::keymapReplaced() {
  findModifierKeys();
  Keymap keymap(display_);
  keysymsPerKeycode_ = keymap.perKeycode();
  textKeys_.reconcile([this, &keymap](uint8_t keycode, const TextKeys::Row& row) {
    if (keycode < keymap.first() || keycode > keymap.last() || keymap.empty(keycode)) {
      return TextKeys::Found::empty;
    }
    if (row == TextKeys::Row{}) {
      // Claimed and never used: the placeholder, wherever the server copied it.
      for (int i = 0; i < keymap.perKeycode(); ++i) {
        KeySym keysym = keymap.at(keycode, i);
        if (keysym != NoSymbol && keysym != XK_VoidSymbol) return TextKeys::Found::taken;
      }
      return TextKeys::Found::empty;
    }
    // The server gives back the columns of the first two groups as they were bound; the rest
    // it may make anew from them.
    std::vector<KeySym> columns = coreColumnsOf(row, textKeys_.levels(), keymap.perKeycode());
    int compared = std::min({keymap.perKeycode(), static_cast<int>(columns.size()),
                             static_cast<int>(kTwoGroupsColumns)});
    for (int i = 0; i < compared; ++i) {
      if (keymap.at(keycode, i) != columns[static_cast<size_t>(i)]) return TextKeys::Found::taken;
    }
    return TextKeys::Found::asBound;
  });
  readOwnKeys();
}

void X11Keyboard::mappingChanged(XMappingEvent& event) {
  XRefreshKeyboardMapping(&event);
  if (event.request == MappingKeyboard) {
    // The notices of the relay's own changes come in the order they were made; one that is
    // missing (merged with another's, say) is passed over.
    KeycodeRange range{event.first_keycode, event.count};
    auto own = std::find(ownChanges_.begin(), ownChanges_.end(), range);
    if (own != ownChanges_.end()) {
      ownChanges_.erase(ownChanges_.begin(), own + 1);
      return;
    }
  }
  if (event.request == MappingKeyboard && event.count > 1) {
    keymapReplaced();
    return;
  }
  if (event.request == MappingKeyboard) {
    auto keycode = static_cast<uint8_t>(event.first_keycode);
    // Our own rebindings, and those of other programs that lend keycodes, change no key of the
    // keyboard.
    if (textKeys_.lends(keycode) || claimedByOthers_.test(keycode)) return;
    if (everClaimed(display_, keycode)) {
      claimedByOthers_.set(keycode);
      readOwnKeys();  // a key counted as the keyboard's may have been another program's
      return;
    }
  }
  // Another program bound one key anew, or changed the modifiers.
  readOwnKeys();
}

}  // namespace input_relay::x11
