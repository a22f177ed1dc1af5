#include "platform/gnome/text.h"

#include "platform/utf16.h"
#include "platform/xkb_layout.h"

namespace input_relay::gnome {

namespace {

// Layouts may carry a character by its Unicode keysym where xkbcommon names an older one; there
// are none below U+0100.
constexpr uint32_t kUnicodeKeysyms = 0x01000000;
constexpr char32_t kFirstUnicodeKeysym = 0x100;

// The levels mutter reaches: the first, Shift's, and AltGr's.
constexpr xkb_level_index_t kShiftLevel = 1;
constexpr xkb_level_index_t kAltGrLevel = 2;

}  // namespace

TypableKeysyms::TypableKeysyms(xkb_keymap* keymap) {
  xkb_keycode_t lowest = xkb_keymap_min_keycode(keymap);
  xkb_keycode_t highest = xkb_keymap_max_keycode(keymap);
  if (kAssumedGroup >= xkb_keymap_num_layouts(keymap)) return;
  for (xkb_keycode_t keycode = lowest; keycode <= highest; ++keycode) {
    xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, kAssumedGroup);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
      const xkb_keysym_t* keysyms = nullptr;
      int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, kAssumedGroup, level, &keysyms);
      for (int i = 0; i < count; ++i) firstLevel_.try_emplace(keysyms[i], level);
    }
  }
}

bool TypableKeysyms::typable(uint32_t keysym) const {
  auto found = firstLevel_.find(keysym);
  if (found == firstLevel_.end()) return false;
  switch (found->second) {
    case 0:
      return true;
    case kShiftLevel:
      return firstLevel_.contains(XKB_KEY_Shift_L) || firstLevel_.contains(XKB_KEY_Shift_R);
    case kAltGrLevel:
      return firstLevel_.contains(XKB_KEY_ISO_Level3_Shift);
    default:
      return false;
  }
}

std::optional<uint32_t> TypableKeysyms::keysymFor(char32_t c) const {
  std::optional<uint32_t> named = keysymOfCharacter(c);
  if (named && typable(*named)) return named;
  if (c >= kFirstUnicodeKeysym && typable(kUnicodeKeysyms + c)) return kUnicodeKeysyms + c;
  return std::nullopt;
}

const TypableKeysyms* Text::keysyms() {
  const wayland_client::Seat& seat = layout_.seat();
  if (seat.keymap() == nullptr) return nullptr;
  if (!keysyms_ || generation_ != seat.keymapGeneration()) {
    keysyms_.emplace(seat.keymap());
    generation_ = seat.keymapGeneration();
  }
  return &*keysyms_;
}

std::optional<char32_t> Text::firstUntypable(std::span<const uint16_t> units) {
  layout_.roundtrip();
  const TypableKeysyms* table = keysyms();
  // A seat without a keyboard types nothing.
  return input_relay::firstUntypable(
      units, [table](char32_t c) { return table != nullptr && table->keysymFor(c); });
}

void Text::type(const std::u16string& chunk, Press state) {
  const TypableKeysyms* table = keysyms();
  if (table == nullptr || chunk.empty()) return;
  std::span<const uint16_t> units(reinterpret_cast<const uint16_t*>(chunk.data()), chunk.size());
  if (std::optional<uint32_t> keysym = table->keysymFor(utf16::characterAt(units, 0).value)) {
    if (state == Press::pressed) {
      held_.holdText(*keysym, *keysym);
    } else {
      held_.releaseText(*keysym);
    }
    session_.keysym(*keysym, state);
  }
}

void Text::releaseAll() {
  held_.letGoOfAll([this](uint32_t keysym) { session_.keysym(keysym, Press::released); },
                   [](uint32_t /*code*/) {});
}

}  // namespace input_relay::gnome
