// Text on mutter: each character as the keysym that a key of the desktop's layout carries, through
// NotifyKeyboardKeysym, with which mutter finds that key in its current layout (group) and presses
// the level's modifiers itself. Mutter drops a keysym that its group lacks without a word, so the
// relay refuses such text before typing any of it.
#ifndef INPUT_RELAY_PLATFORM_GNOME_TEXT_H_
#define INPUT_RELAY_PLATFORM_GNOME_TEXT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/gnome/layout.h"
#include "platform/gnome/session.h"
#include "platform/xkb_layout.h"

namespace input_relay::gnome {

// The group the relay takes to be current: a client without a focused window is never told which
// group is, and the first one is the desktop's usual.
inline constexpr uint32_t kAssumedGroup = 0;

// The keysym by which `keys` types `c` in the assumed group; none when no key of it does.
std::optional<uint32_t> layoutKeysym(char32_t c, const LayoutKeys& keys);

class Text {
 public:
  Text(Session& session, DesktopLayout& layout) : session_(session), layout_(layout) {}

  // The first character of `units` that the desktop's layout cannot type, after reading the
  // keymap it has now.
  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);
  // One chunk of the relay's text: a character, or a unit of half of one.
  void type(const std::u16string& chunk, Press state);

 private:
  Session& session_;
  DesktopLayout& layout_;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_TEXT_H_
