// Text on KWin. Since version 6 of its fake input, KWin types keysyms itself, those its keymap
// lacks included: every character with a keysym is typed as that keysym. Before, the fake input
// had only keys, which KWin reads through its own keymap: a character is typed through the key of
// that keymap that types it, with the modifier keys its level needs, and a character no key types
// cannot be typed at all.
#ifndef INPUT_RELAY_PLATFORM_KDE_TEXT_H_
#define INPUT_RELAY_PLATFORM_KDE_TEXT_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/xkb_layout.h"

namespace input_relay::kde {

// The first character of the text that has no keysym to type (most controls, what xkbcommon has
// none for): with keysyms, KWin types every other one.
inline std::optional<char32_t> firstWithoutKeysym(std::span<const uint16_t> units) {
  return input_relay::firstUntypable(
      units, [](char32_t c) { return keysymForAnyCharacter(c).has_value(); });
}

// The keys that type a character: modifier keys to hold (in order), then the key itself.
struct Keystroke {
  std::vector<uint32_t> modifiers;
  uint32_t code;
};

class LayoutText {
 public:
  // Reads the keymap once; it need not outlive this.
  explicit LayoutText(xkb_keymap* keymap);

  // The keystroke for `c` in the first layout (group) of the keymap, which the relay takes to be
  // the current one: KWin tells the group only to the client that has the keyboard focus.
  std::optional<Keystroke> keystrokeFor(char32_t c) const;
  // The first character of the text that no keystroke types.
  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) const {
    return input_relay::firstUntypable(units, [this](char32_t c) { return keystrokeFor(c); });
  }
  // The key that holds Shift, which text lets go of while it types a character of no Shift.
  std::optional<uint32_t> shiftKey() const { return keyOf(keys_.masks().shift); }

 private:
  std::optional<uint32_t> keyOf(uint32_t modifierMask) const;

  LayoutKeys keys_;
  // For each of the 32 modifier bits, the key that alone holds it down; none where no key does.
  std::vector<std::optional<uint32_t>> modifierKeys_;
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_TEXT_H_
