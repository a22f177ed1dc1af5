#include "platform/gnome/text.h"

#include "platform/utf16.h"

namespace input_relay::gnome {

namespace {

// The keysym of a character as layouts carry it: controls that a key types by their function
// keys (a line feed ends a line with Return, as everywhere), the rest as xkbcommon names them.
uint32_t keysymOf(char32_t c) {
  switch (c) {
    case 0x08:
      return XKB_KEY_BackSpace;
    case 0x09:
      return XKB_KEY_Tab;
    case 0x0A:
    case 0x0D:
      return XKB_KEY_Return;
    case 0x1B:
      return XKB_KEY_Escape;
    case 0x7F:
      return XKB_KEY_Delete;
    default:
      return xkb_utf32_to_keysym(c);
  }
}

// Layouts may carry a character by its Unicode keysym where xkbcommon names an older one.
constexpr uint32_t kUnicodeKeysyms = 0x01000000;

}  // namespace

std::optional<uint32_t> layoutKeysym(char32_t c, const LayoutKeys& keys) {
  for (uint32_t keysym : {keysymOf(c), kUnicodeKeysyms + static_cast<uint32_t>(c)}) {
    if (keysym == XKB_KEY_NoSymbol || (c < 0x100 && keysym >= kUnicodeKeysyms)) continue;
    std::optional<LayoutKey> key = keys.find(keysym);
    if (key && key->layout == kAssumedGroup) return keysym;
  }
  return std::nullopt;
}

std::optional<char32_t> Text::firstUntypable(std::span<const uint16_t> units) {
  layout_.update();
  const LayoutKeys* keys = layout_.keys();
  for (size_t i = 0; i < units.size();) {
    utf16::Character character = utf16::characterAt(units, i);
    // A seat without a keyboard types nothing.
    if (keys == nullptr || !layoutKeysym(character.value, *keys)) return character.value;
    i += character.length;
  }
  return std::nullopt;
}

void Text::type(const std::u16string& chunk, Press state) {
  const LayoutKeys* keys = layout_.keys();
  if (keys == nullptr || chunk.empty()) return;
  std::span<const uint16_t> units(reinterpret_cast<const uint16_t*>(chunk.data()), chunk.size());
  std::optional<uint32_t> keysym = layoutKeysym(utf16::characterAt(units, 0).value, *keys);
  if (keysym) session_.keysym(*keysym, state);
}

}  // namespace input_relay::gnome
