// Text on mutter: each character as a keysym through NotifyKeyboardKeysym. Mutter looks the keysym
// up in its current layout (group), key by key from the lowest code and level by level, and types
// the first place it finds, pressing Shift for the second level and AltGr (ISO_Level3_Shift) for
// the third itself; at any other level the key types that level's neighbour below, and a keysym
// the group lacks is dropped without a word. So the relay types only what that first place types
// right, and refuses the rest before typing any of the text.
#ifndef INPUT_RELAY_PLATFORM_GNOME_TEXT_H_
#define INPUT_RELAY_PLATFORM_GNOME_TEXT_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/gnome/session.h"
#include "platform/wayland_client/connection.h"

namespace input_relay::gnome {

// The group the relay takes to be current: a client without a focused window is never told which
// group is, and the first one is the desktop's usual.
inline constexpr xkb_layout_index_t kAssumedGroup = 0;

// The keysyms that mutter types right with a keymap, in the assumed group.
class TypableKeysyms {
 public:
  explicit TypableKeysyms(xkb_keymap* keymap);

  // The keysym that types `c`; none when mutter would not type it right.
  std::optional<uint32_t> keysymFor(char32_t c) const;

 private:
  bool typable(uint32_t keysym) const;

  // Each keysym's level at the first place mutter finds it.
  std::unordered_map<uint32_t, xkb_level_index_t> firstLevel_;
};

class Text {
 public:
  // `layout` is the relay's Wayland connection to mutter, through which the desktop's keymap comes.
  Text(Session& session, wayland_client::Connection& layout) : session_(session), layout_(layout) {}

  // The first character of `units` that the desktop's layout cannot type, after reading the
  // keymap it has now.
  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);
  // One chunk of the relay's text: a character, or a unit of half of one.
  void type(const std::u16string& chunk, Press state);
  // Lets go of every character that text holds down.
  void releaseAll();
  // The session that held them is gone, and with it the characters.
  void forgetHeld() { held_.forget(); }

 private:
  const TypableKeysyms* keysyms();

  Session& session_;
  wayland_client::Connection& layout_;
  std::optional<TypableKeysyms> keysyms_;
  uint64_t generation_ = 0;
  // The keysyms pressed and not yet let go.
  HeldKeys held_;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_TEXT_H_
