#include "platform/gnome/text.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/utf16.h"
#include "platform/wayland/keymap.h"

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

// xkbcommon numbers keys as X does: the evdev code plus 8.
constexpr uint32_t kEvdevOffset = 8;

// How long mutter may take to hand the clients a keymap the relay installed.
constexpr auto kKeymapPatience = std::chrono::seconds(2);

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
  uint32_t named = keysymOf(c);
  if (named != XKB_KEY_NoSymbol && typable(named)) return named;
  if (c >= kFirstUnicodeKeysym && typable(kUnicodeKeysyms + c)) return kUnicodeKeysyms + c;
  return std::nullopt;
}

std::optional<uint32_t> keysymOfCharacter(char32_t c) {
  uint32_t keysym = keysymOf(c);
  if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
  // Of the controls, only those with a key of their own, which keysymOf names.
  bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  bool ownKey = c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1B || c == 0x7F;
  if (control && !ownKey) return std::nullopt;
  return keysym;
}

const TypableKeysyms* Text::keysyms() {
  xkb_keymap* keymap = layout_.keymap();
  if (keymap == nullptr) return nullptr;
  if (!keysyms_ || generation_ != layout_.generation()) {
    keysyms_.emplace(keymap);
    generation_ = layout_.generation();
  }
  return &*keysyms_;
}

std::optional<char32_t> Text::firstUntypable(std::span<const uint16_t> units) {
  layout_.update();
  lineKeysyms_.clear();
  lineCursor_ = 0;
  const TypableKeysyms* table = keysyms();
  // A seat without a keyboard types nothing.
  if (table == nullptr) {
    if (units.empty()) return std::nullopt;
    return utf16::characterAt(units, 0).value;
  }
  std::optional<char32_t> firstUnbound;
  for (size_t i = 0; i < units.size();) {
    utf16::Character character = utf16::characterAt(units, i);
    i += character.length;
    if (table->keysymFor(character.value)) continue;
    std::optional<uint32_t> keysym = keysymOfCharacter(character.value);
    if (!keysym || !session_.offersKeymaps()) return character.value;
    if (!firstUnbound) firstUnbound = character.value;
    lineKeysyms_.push_back(*keysym);
  }
  if (!firstUnbound) return std::nullopt;
  // A keymap the desktop changed to since the relay installed its own has taken its place.
  if (installedOver_ != layout_.generation()) bound_.clear();
  bool allBound = std::all_of(lineKeysyms_.begin(), lineKeysyms_.end(),
                              [this](uint32_t keysym) { return bound_.contains(keysym); });
  if (!allBound && !bindFrom(0)) {
    lineKeysyms_.clear();
    return firstUnbound;
  }
  return std::nullopt;
}

const wayland::Keymap* Text::builder() {
  if (layout_.keymap() == nullptr) return nullptr;
  if (builder_ && builderGeneration_ == layout_.generation()) return builder_.get();
  builderGeneration_ = layout_.generation();
  // Mutter takes no key beyond the desktop keymap's highest code: the keys are those of its
  // codes that no layout uses.
  constexpr size_t kAsManyAsThereAre = 4096;
  builder_ = wayland::Keymap::around(layout_.keymap(), kAsManyAsThereAre);
  if (!builder_) return nullptr;
  uint32_t highest = xkb_keymap_max_keycode(layout_.keymap()) - kEvdevOffset;
  size_t inside =
      static_cast<size_t>(std::count_if(builder_->textCodes().begin(), builder_->textCodes().end(),
                                        [highest](uint32_t code) { return code <= highest; }));
  builder_ = inside == 0 ? nullptr : wayland::Keymap::around(layout_.keymap(), inside);
  return builder_.get();
}

bool Text::bindFrom(size_t from) {
  bound_.clear();
  const wayland::Keymap* keymap = builder();
  if (keymap == nullptr) return false;
  std::vector<uint32_t> keysyms;
  for (size_t i = from; i < lineKeysyms_.size() && keysyms.size() < keymap->textCodes().size();
       ++i) {
    if (std::find(keysyms.begin(), keysyms.end(), lineKeysyms_[i]) == keysyms.end()) {
      keysyms.push_back(lineKeysyms_[i]);
    }
  }
  installed_ = true;
  layout_.expectOwnKeymap(true);
  uint64_t ownKeymaps = layout_.ownKeymaps();
  if (!session_.setKeymap(keymap->text(keysyms))) return false;
  // Mutter answers before its clients have the keymap, and keys that come sooner reach them
  // under the one before: the relay waits until its own connection has received it.
  auto giveUp = std::chrono::steady_clock::now() + kKeymapPatience;
  while (layout_.ownKeymaps() == ownKeymaps && std::chrono::steady_clock::now() < giveUp) {
    if (!layout_.update()) return false;
  }
  installedOver_ = layout_.generation();
  for (size_t i = 0; i < keysyms.size(); ++i) bound_.emplace(keysyms[i], keymap->textCodes()[i]);
  return true;
}

void Text::type(const std::u16string& chunk, Press state) {
  const TypableKeysyms* table = keysyms();
  if (table == nullptr || chunk.empty()) return;
  std::span<const uint16_t> units(reinterpret_cast<const uint16_t*>(chunk.data()), chunk.size());
  char32_t c = utf16::characterAt(units, 0).value;
  if (std::optional<uint32_t> keysym = table->keysymFor(c)) {
    session_.keysym(*keysym, state);
    return;
  }
  std::optional<uint32_t> keysym = keysymOfCharacter(c);
  if (!keysym) return;
  if (state == Press::pressed) {
    // More characters than a keymap has keys for: the next keymap binds those that come next.
    if (!bound_.contains(*keysym) && lineCursor_ < lineKeysyms_.size()) bindFrom(lineCursor_);
    ++lineCursor_;
  }
  auto key = bound_.find(*keysym);
  if (key != bound_.end()) session_.keycode(key->second, state);
}

void Text::resetKeymap() {
  if (!installed_) return;
  session_.resetKeymap();
  layout_.expectOwnKeymap(false);
  installed_ = false;
  bound_.clear();
}

}  // namespace input_relay::gnome
