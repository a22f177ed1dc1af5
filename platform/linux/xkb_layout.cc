#include "platform/linux/xkb_layout.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/linux/key_positions.h"
#include "platform/utf16.h"

namespace input_relay {

namespace {}  // namespace

std::optional<uint32_t> keysymForText(const std::u16string& units) {
  if (units.empty()) return std::nullopt;
  char32_t c = units[0];
  if (units.size() == 2 && utf16::isHighSurrogate(units[0]) && utf16::isLowSurrogate(units[1])) {
    c = utf16::combine(units[0], units[1]);
  } else if (units.size() != 1 || utf16::isSurrogate(units[0])) {
    // Half a character, or a high surrogate with something else: nothing a key can type.
    return std::nullopt;
  }
  xkb_keysym_t keysym = xkb_utf32_to_keysym(c);
  if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
  return keysym;
}

std::optional<uint32_t> keysymOfCharacter(char32_t c) {
  xkb_keysym_t keysym = XKB_KEY_NoSymbol;
  switch (c) {
    case 0x08:
      keysym = XKB_KEY_BackSpace;
      break;
    case 0x09:
      keysym = XKB_KEY_Tab;
      break;
    case 0x0A:
    case 0x0D:
      keysym = XKB_KEY_Return;
      break;
    case 0x1B:
      keysym = XKB_KEY_Escape;
      break;
    case 0x7F:
      keysym = XKB_KEY_Delete;
      break;
    default:
      keysym = xkb_utf32_to_keysym(c);
      break;
  }
  if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
  return keysym;
}

std::optional<uint32_t> keysymForAnyCharacter(char32_t c) {
  bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  bool ownKey = c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1B || c == 0x7F;
  if (control && !ownKey) return std::nullopt;
  return keysymOfCharacter(c);
}

ModifierMasks modifierMasksOf(xkb_keymap* keymap) {
  auto mask = [&](const char* name) {
    xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0U : 1U << index;
  };
  return {mask(XKB_MOD_NAME_SHIFT), mask(XKB_MOD_NAME_CTRL), mask(XKB_MOD_NAME_ALT),
          mask(XKB_MOD_NAME_LOGO)};
}

LayoutKeys::LayoutKeys(xkb_keymap* keymap) : masks_(modifierMasksOf(keymap)) {
  // Control, Alt and Super would make a character a shortcut; clients apply Caps Lock to
  // characters of their own accord.
  uint32_t forbidden = masks_.control | masks_.alt | masks_.super;
  xkb_mod_index_t lock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
  if (lock != XKB_MOD_INVALID) forbidden |= 1U << lock;
  xkb_keycode_t lowest = xkb_keymap_min_keycode(keymap);
  xkb_keycode_t highest = xkb_keymap_max_keycode(keymap);
  xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
  // A character on several keys goes on the one a person presses: the PC keyboard's keys (evdev
  // codes up to KEY_COMPOSE) come before the extra keys some keyboards have, such as KEY_DOLLAR
  // and KEY_EURO, which the US layout binds $ and the euro sign to, and which browsers drop.
  constexpr xkb_keycode_t kLastPcKey = 127 + kKeycodeOffset;
  const std::array<std::pair<xkb_keycode_t, xkb_keycode_t>, 2> blocks = {
      std::pair{lowest, std::min(highest, kLastPcKey)}, std::pair{kLastPcKey + 1, highest}};
  for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
    for (auto [first, last] : blocks) {
      findInBlock(keymap, layout, first, last, forbidden);
    }
  }
}

void LayoutKeys::findInBlock(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_keycode_t first,
                             xkb_keycode_t last, uint32_t forbidden) {
  constexpr xkb_level_index_t kLevelsSearched = 8;
  for (xkb_level_index_t level = 0; level < kLevelsSearched; ++level) {
    for (xkb_keycode_t keycode = first; keycode <= last; ++keycode) {
      if (level >= xkb_keymap_num_levels_for_key(keymap, keycode, layout)) continue;
      const xkb_keysym_t* keysyms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &keysyms) != 1) {
        continue;
      }
      if (keys_.contains(keysyms[0])) continue;
      std::array<xkb_mod_mask_t, 16> masks{};
      size_t found = xkb_keymap_key_get_mods_for_level(keymap, keycode, layout, level, masks.data(),
                                                       masks.size());
      for (size_t i = 0; i < found; ++i) {
        if ((masks[i] & forbidden) != 0) continue;
        keys_.emplace(keysyms[0], LayoutKey{keycode - kKeycodeOffset, masks[i], layout});
        break;
      }
    }
  }
}

std::optional<LayoutKey> LayoutKeys::find(uint32_t keysym) const {
  auto found = keys_.find(keysym);
  if (found == keys_.end()) return std::nullopt;
  return found->second;
}

}  // namespace input_relay
