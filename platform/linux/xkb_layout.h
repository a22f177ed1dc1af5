// The characters a keyboard layout types, read from a keymap compiled with libxkbcommon: which key,
// in which layout (group) and with which modifiers, types each keysym, and which text a layout
// cannot type. Shared by the Linux backends that post keys through a layout they did not choose or
// may not change.
#ifndef INPUT_RELAY_PLATFORM_LINUX_XKB_LAYOUT_H_
#define INPUT_RELAY_PLATFORM_LINUX_XKB_LAYOUT_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/utf16.h"

namespace input_relay {

// A key of the layout that types a character: its evdev code, and the modifiers and the layout
// (group) that choose the level the character is on.
struct LayoutKey {
  uint32_t code;
  uint32_t mods;
  uint32_t layout;
};

// The keymap's masks of the modifiers the relay latches.
struct ModifierMasks {
  uint32_t shift = 0;
  uint32_t control = 0;
  uint32_t alt = 0;
  uint32_t super = 0;
};

ModifierMasks modifierMasksOf(xkb_keymap* keymap);

// The keysym that types a character given as one or two UTF-16 units; none for a lone surrogate.
std::optional<uint32_t> keysymForText(const std::u16string& units);

// The keysym that a layout's key carries for a character: the controls that keys type as their
// function keys (a line feed ends a line with Return, as everywhere; xkbcommon's Linefeed is on no
// layout), the rest as xkbcommon names them; none for a character without a keysym.
std::optional<uint32_t> keysymOfCharacter(char32_t c);

// The keysym that text types for a character where any keysym can be typed, those beyond the
// layout's keys too (KWin's keysyms, a keymap of the relay's): keysymOfCharacter's, and none for a
// control that no key stands for.
std::optional<uint32_t> keysymForAnyCharacter(char32_t c);

// The first character of the text that `typable` refuses: a backend that types only through the
// keys of a layout it does not choose refuses the text before typing any of it.
template <class Typable>
std::optional<char32_t> firstUntypable(std::span<const uint16_t> units, Typable typable) {
  for (size_t i = 0; i < units.size();) {
    utf16::Character character = utf16::characterAt(units, i);
    if (!typable(character.value)) return character.value;
    i += character.length;
  }
  return std::nullopt;
}

class LayoutKeys {
 public:
  // Reads the keymap once; it need not outlive this.
  explicit LayoutKeys(xkb_keymap* keymap);

  const ModifierMasks& masks() const { return masks_; }
  // The key that types `keysym` without Control, Alt, Super or Caps Lock; the lowest layout first,
  // then the PC keyboard's keys before others, then the lowest level and code.
  std::optional<LayoutKey> find(uint32_t keysym) const;

 private:
  void findInBlock(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_keycode_t first,
                   xkb_keycode_t last, uint32_t forbidden);

  ModifierMasks masks_;
  std::unordered_map<uint32_t, LayoutKey> keys_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_XKB_LAYOUT_H_
