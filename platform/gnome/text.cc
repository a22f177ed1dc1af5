#include "platform/gnome/text.h"

#include <algorithm>
#include <memory>

#include "platform/linux/key_positions.h"
#include "platform/linux/waiting.h"
#include "platform/linux/xkb_layout.h"
#include "platform/own/linked_backend.h"
#include "platform/utf16.h"

namespace input_relay::gnome {

namespace {

// Marks a character that text holds by the code of a key of the relay's keymap rather than by its
// keysym: no keysym has this bit.
constexpr uint32_t kHeldByCode = 0x80000000;

// How long mutter may take to hand the clients a keymap the relay installed.
constexpr double kKeymapPatience = 2;

// How long a text key keeps its character after it was typed, for the key to reach the clients
// before a keymap of the relay's binds another character to it (seconds): mutter hands a new
// keymap to its clients at once but keys at its next frame, later still on a busy desktop.
constexpr double kRebindingMargin = 0.1;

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

DesktopKeymap::DesktopKeymap() : context_(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)) {}

DesktopKeymap::~DesktopKeymap() {
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (context_ != nullptr) xkb_context_unref(context_);
}

void DesktopKeymap::keymapAnnounced(std::string_view text) {
  if (expectOwnKeymap_ && text.find(kOwnKeymapMark) != std::string_view::npos) {
    ++ownKeymaps_;
    return;
  }
  if (context_ == nullptr) return;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      context_, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return;
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  ++generation_;
}

AddedKeysyms planTextKeys(const AddedKeysyms& installed, const std::vector<bool>& recent,
                          std::span<const uint32_t> needed, size_t keys) {
  AddedKeysyms next = installed.size() == keys ? installed : AddedKeysyms(keys, 0);
  // Keys whose characters stay.
  std::vector<bool> kept(keys, false);
  for (size_t i = 0; i < keys && i < recent.size() && installed.size() == keys; ++i) {
    kept[i] = recent[i];
  }
  size_t free = 0;
  for (uint32_t keysym : needed) {
    auto bound = std::find(next.begin(), next.end(), keysym);
    if (bound != next.end()) {
      kept[static_cast<size_t>(bound - next.begin())] = true;
      continue;
    }
    while (free < keys && kept[free]) ++free;
    if (free == keys) break;
    next[free] = keysym;
    kept[free] = true;
  }
  return next;
}

const TypableKeysyms* Text::keysyms() {
  if (keymaps_.keymap() == nullptr || !connection_.seat().hasKeyboard()) return nullptr;
  if (!keysyms_ || generation_ != keymaps_.generation()) {
    keysyms_.emplace(keymaps_.keymap());
    generation_ = keymaps_.generation();
  }
  return &*keysyms_;
}

std::optional<char32_t> Text::firstUntypable(std::span<const uint16_t> units) {
  connection_.roundtrip();
  const TypableKeysyms* table = keysyms();
  // A seat without a keyboard types nothing.
  if (table == nullptr) {
    return input_relay::firstUntypable(units, [](char32_t /*c*/) { return false; });
  }
  return input_relay::firstUntypable(units, [this, table](char32_t c) {
    return table->keysymFor(c) || (keysymForAnyCharacter(c) && session_.offersKeymaps());
  });
}

std::optional<char32_t> Text::prepareText(std::span<const uint16_t> units) {
  lineKeysyms_.clear();
  lineCursor_ = 0;
  const TypableKeysyms* table = keysyms();
  if (table == nullptr) return std::nullopt;
  std::optional<char32_t> firstUnbound;
  for (size_t i = 0; i < units.size();) {
    utf16::Character character = utf16::characterAt(units, i);
    i += character.length;
    if (table->keysymFor(character.value)) continue;
    std::optional<uint32_t> keysym = keysymForAnyCharacter(character.value);
    if (!keysym) continue;
    if (!firstUnbound) firstUnbound = character.value;
    lineKeysyms_.push_back(*keysym);
  }
  if (!firstUnbound) return std::nullopt;
  // A keymap the desktop changed to since the relay installed its own has taken its place.
  if (installedOver_ != keymaps_.generation()) {
    bound_.clear();
    installedKeys_.clear();
  }
  bool allBound = std::all_of(lineKeysyms_.begin(), lineKeysyms_.end(),
                              [this](uint32_t keysym) { return bound_.contains(keysym); });
  if (!allBound && !bindFrom(0)) {
    lineKeysyms_.clear();
    return firstUnbound;
  }
  return std::nullopt;
}

const KeymapBuilder* Text::builder() {
  xkb_keymap* desktop = keymaps_.keymap();
  if (desktop == nullptr) return nullptr;
  if (builder_ && builderGeneration_ == keymaps_.generation()) return builder_.get();
  builderGeneration_ = keymaps_.generation();
  // The keymap is the seat's: text takes keys a keyboard rarely has, which browsers name (they drop
  // a key they cannot name), all within the desktop keymap's codes, beyond which mutter takes none.
  constexpr size_t kAsManyAsThereAre = 4096;
  builder_ = KeymapBuilder::extend(desktop, kAsManyAsThereAre, TextPlaces::rareNamedKeys);
  if (builder_ && builder_->textSlots().empty()) builder_.reset();
  return builder_.get();
}

bool Text::bindFrom(size_t from) {
  bound_.clear();
  // Over a keymap the desktop changed to, the keys of the relay's last one are gone.
  if (installedOver_ != keymaps_.generation()) installedKeys_.clear();
  const KeymapBuilder* keymap = builder();
  if (keymap == nullptr) {
    installedKeys_.clear();
    return false;
  }
  const std::vector<uint32_t>& codes = keymap->textCodes();
  if (installedKeys_.size() != codes.size()) {
    installedKeys_.clear();
    lastTyped_.assign(codes.size(), 0);
  }
  std::span<const uint32_t> needed =
      std::span(lineKeysyms_).subspan(std::min(from, lineKeysyms_.size()));
  AddedKeysyms keys;
  while (true) {
    double now = backend::monotonicSeconds();
    std::vector<bool> recent(codes.size(), false);
    std::optional<double> firstFree;
    for (size_t i = 0; i < codes.size(); ++i) {
      recent[i] = lastTyped_[i] + kRebindingMargin > now;
      if (recent[i])
        firstFree = std::min(firstFree.value_or(now + 1), lastTyped_[i] + kRebindingMargin);
    }
    keys = planTextKeys(installedKeys_, recent, needed, codes.size());
    if (needed.empty() || !firstFree ||
        std::find(keys.begin(), keys.end(), needed.front()) != keys.end()) {
      break;
    }
    // Every key was typed too lately to take another character.
    backend::pauseUntil(*firstFree);
  }
  installed_ = true;
  installedKeys_.clear();
  keymaps_.expectOwnKeymap(true);
  uint64_t ownKeymaps = keymaps_.ownKeymaps();
  if (!session_.setKeymap(keymap->text(keys))) return false;
  // Mutter answers before its clients have the keymap, and keys that come sooner reach them
  // under the one before: the relay waits until its own connection has received it.
  double giveUp = backend::monotonicSeconds() + kKeymapPatience;
  while (keymaps_.ownKeymaps() == ownKeymaps && backend::monotonicSeconds() < giveUp) {
    if (!connection_.roundtrip()) return false;
  }
  installedOver_ = keymaps_.generation();
  for (size_t i = 0; i < codes.size(); ++i) {
    if (keys[i] != 0) bound_.emplace(keys[i], BoundKey{codes[i], i});
  }
  installedKeys_ = std::move(keys);
  return true;
}

void Text::type(const std::u16string& chunk, Press state) {
  const TypableKeysyms* table = keysyms();
  if (table == nullptr || chunk.empty()) return;
  std::span<const uint16_t> units(reinterpret_cast<const uint16_t*>(chunk.data()), chunk.size());
  char32_t c = utf16::characterAt(units, 0).value;
  if (std::optional<uint32_t> keysym = table->keysymFor(c)) {
    if (state == Press::pressed) {
      held_.holdText(*keysym, *keysym);
    } else {
      held_.releaseText(*keysym);
    }
    session_.keysym(*keysym, state);
    return;
  }
  std::optional<uint32_t> keysym = keysymForAnyCharacter(c);
  if (!keysym) return;
  if (state == Press::pressed) {
    // More characters than a keymap has keys for: the next keymap binds those that come next.
    if (!bound_.contains(*keysym) && lineCursor_ < lineKeysyms_.size()) bindFrom(lineCursor_);
    ++lineCursor_;
  }
  auto key = bound_.find(*keysym);
  if (key == bound_.end()) return;
  if (state == Press::pressed) {
    held_.holdText(*keysym, key->second.code | kHeldByCode);
  } else {
    held_.releaseText(*keysym);
  }
  session_.keycode(key->second.code, state);
  lastTyped_[key->second.place] = backend::monotonicSeconds();
}

void Text::releaseAll() {
  held_.letGoOfAll(
      [this](uint32_t key) {
        if ((key & kHeldByCode) != 0) {
          session_.keycode(key & ~kHeldByCode, Press::released);
        } else {
          session_.keysym(key, Press::released);
        }
      },
      [](uint32_t /*code*/) {});
}

void Text::resetKeymap() {
  if (!installed_) return;
  session_.resetKeymap();
  keymaps_.expectOwnKeymap(false);
  installed_ = false;
  bound_.clear();
  installedKeys_.clear();
}

}  // namespace input_relay::gnome
