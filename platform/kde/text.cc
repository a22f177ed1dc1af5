#include "platform/kde/text.h"

#include <bit>
#include <cstring>

#include "platform/linux/key_positions.h"
#include "platform/utf16.h"

namespace input_relay::kde {

namespace {

constexpr size_t kModifierBits = 32;

// Keys that xkeyboard-config's evdev keycodes add to hold modifiers, which no keyboard has: they
// share a modifier with a key that a keyboard has (<LVL3> with AltGr), which is taken over them.
bool isKeyOfNoKeyboard(xkb_keymap* keymap, xkb_keycode_t keycode) {
  const char* name = xkb_keymap_key_get_name(keymap, keycode);
  if (name == nullptr) return true;
  for (const char* virtualKey : {"LVL3", "MDSW", "ALT", "META", "SUPR", "HYPR"}) {
    if (std::strcmp(name, virtualKey) == 0) return true;
  }
  return false;
}

}  // namespace

// The modifier keys are found by pressing each key on a keyboard state of its own: a key that
// sets one modifier while it is down holds that modifier (Shift, the third level's AltGr). A key
// that keyboards have is taken over one that only keymaps have.
LayoutText::LayoutText(xkb_keymap* keymap) : keys_(keymap), modifierKeys_(kModifierBits) {
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) return;
  xkb_keycode_t lowest = xkb_keymap_min_keycode(keymap);
  xkb_keycode_t highest = xkb_keymap_max_keycode(keymap);
  std::vector<bool> virtualHolder(kModifierBits);
  for (xkb_keycode_t keycode = lowest; keycode <= highest; ++keycode) {
    xkb_state_update_key(state, keycode, XKB_KEY_DOWN);
    xkb_mod_mask_t held = xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED);
    xkb_state_update_key(state, keycode, XKB_KEY_UP);
    if (std::popcount(held) != 1) continue;
    auto bit = static_cast<size_t>(std::countr_zero(held));
    bool virtualKey = isKeyOfNoKeyboard(keymap, keycode);
    if (modifierKeys_[bit] && (virtualKey || !virtualHolder[bit])) continue;
    modifierKeys_[bit] = keycode - kKeycodeOffset;
    virtualHolder[bit] = virtualKey;
  }
  xkb_state_unref(state);
}

std::optional<uint32_t> LayoutText::keyOf(uint32_t modifierMask) const {
  if (std::popcount(modifierMask) != 1) return std::nullopt;
  return modifierKeys_[static_cast<size_t>(std::countr_zero(modifierMask))];
}

std::optional<Keystroke> LayoutText::keystrokeFor(char32_t c) const {
  std::optional<uint32_t> keysym = keysymOfCharacter(c);
  if (!keysym) return std::nullopt;
  std::optional<LayoutKey> key = keys_.find(*keysym);
  if (!key || key->layout != 0) return std::nullopt;
  Keystroke stroke{{}, key->code};
  for (uint32_t mods = key->mods; mods != 0; mods &= mods - 1) {
    std::optional<uint32_t> modifier = keyOf(mods & -mods);
    if (!modifier) return std::nullopt;
    stroke.modifiers.push_back(*modifier);
  }
  return stroke;
}

}  // namespace input_relay::kde
