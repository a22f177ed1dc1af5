#include "platform/linux/keymap_builder.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/linux/key_positions.h"

namespace input_relay {

namespace {

// The keys that carry text in the layouts beyond the layout's own, as evdev codes (the KEY_
// constants of linux/input-event-codes.h). Each is a key that the W3C UI Events KeyboardEvent code
// table names (through the USB HID keyboard usage that Linux maps to the code), and that a browser
// takes as typing: the typewriter keys, the keypad but its Enter, and F13 to F24. Chromium lost
// characters bound to Escape and F5; those, F1 to F12, Enter and the media and browser keys, which
// a browser acts on by position, are left out.
static const std::array<uint16_t, 79> kNamedTextKeys = {
    2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  // Digit1 to Equal
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  // KeyQ to BracketRight
    30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  // KeyA to Quote, Backquote
    43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,       // Backslash, KeyZ to Slash
    86,  89,  124,                                              // IntlBackslash, IntlRo, IntlYen
    55,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  // NumpadMultiply, Numpad7 to 3
    82,  83,  98,  117, 121,  // Numpad0, Decimal, Divide, Equal, Comma
    183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194,  // F13 to F24
};

// Of those, the keys that a keyboard rarely has: F13 to F24, IntlRo, IntlYen, NumpadEqual and
// NumpadComma.
static const std::array<uint16_t, 16> kRareNamedKeys = {183, 184, 185, 186, 187, 188, 189, 190,
                                                        191, 192, 193, 194, 89,  124, 117, 121};

// Applications take a shortcut by the key's first layout: Shift with a keypad key is Shift with a
// page or cursor key there (foot scrolled at Shift with the keypad's 9), so keypad keys carry text
// on their first level alone.
bool isKeypadKey(uint16_t code) {
  return code == 55 || (code >= 71 && code <= 83) || code == 98 || code == 117 || code == 121;
}

// The text format holds four layouts at most.
constexpr xkb_layout_index_t kMostLayouts = 4;

const char* orNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// Inserts `lines` before the line that closes the section opening with `section`.
bool insertAtSectionEnd(std::string& text, std::string_view section, std::string_view lines,
                        size_t* where = nullptr) {
  size_t start = text.find(section);
  if (start == std::string::npos) return false;
  // Sections close with "};" at the start of a line; blocks inside them are indented.
  size_t end = text.find("\n};", start);
  if (end == std::string::npos) return false;
  text.insert(end + 1, lines);
  if (where != nullptr) *where = end + 1 + lines.size();
  return true;
}

// The library reports a layout that does not compile on standard error, which belongs to the
// relay's parent: the relay tells of it by not choosing the compositor.
void dropLibraryMessage(xkb_context* /*context*/, xkb_log_level /*level*/, const char* /*format*/,
                        va_list /*arguments*/) {}

}  // namespace

std::unique_ptr<KeymapBuilder> KeymapBuilder::compile(const LayoutNames& names, size_t textKeys,
                                                      TextPlaces places) {
  std::unique_ptr<KeymapBuilder> builder(new KeymapBuilder);
  builder->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (builder->context_ == nullptr) return nullptr;
  xkb_context_set_log_fn(builder->context_, dropLibraryMessage);
  xkb_rule_names rules{orNull(names.rules), orNull(names.model), orNull(names.layout),
                       orNull(names.variant), orNull(names.options)};
  builder->keymap_ =
      xkb_keymap_new_from_names(builder->context_, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!builder->build(textKeys, places)) return nullptr;
  return builder;
}

std::unique_ptr<KeymapBuilder> KeymapBuilder::extend(xkb_keymap* layout, size_t textKeys,
                                                     TextPlaces places) {
  if (layout == nullptr) return nullptr;
  std::unique_ptr<KeymapBuilder> builder(new KeymapBuilder);
  builder->keymap_ = xkb_keymap_ref(layout);
  if (!builder->build(textKeys, places)) return nullptr;
  return builder;
}

bool KeymapBuilder::build(size_t textKeys, TextPlaces places) {
  if (keymap_ == nullptr) return false;
  findTextKeys(textKeys, places);
  layoutKeys_.emplace(keymap_);
  return !head_.empty();
}

KeymapBuilder::~KeymapBuilder() {
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (context_ != nullptr) xkb_context_unref(context_);
}

size_t KeymapBuilder::findNamedKeys(size_t count) {
  for (xkb_layout_index_t layout = xkb_keymap_num_layouts(keymap_); layout < kMostLayouts;
       ++layout) {
    for (uint32_t level = 0; level < 2; ++level) {
      for (uint16_t code : kNamedTextKeys) {
        if (textSlots_.size() >= count) return textSlots_.size();
        if (level == 1 && isKeypadKey(code)) continue;
        const char* name = xkb_keymap_key_get_name(keymap_, code + kKeycodeOffset);
        if (name == nullptr) continue;
        textSlots_.push_back(TextSlot{code, layout, level});
        textKeyNames_.emplace_back(name);
      }
    }
  }
  return textSlots_.size();
}

void KeymapBuilder::findTextKeys(size_t count, TextPlaces places) {
  xkb_keycode_t lowest = xkb_keymap_min_keycode(keymap_);
  xkb_keycode_t highest = xkb_keymap_max_keycode(keymap_);
  bool named = places == TextPlaces::namedKeys && findNamedKeys(count) != 0;
  for (uint16_t code : kRareNamedKeys) {
    const char* name = xkb_keymap_key_get_name(keymap_, code + kKeycodeOffset);
    if (places != TextPlaces::rareNamedKeys || name == nullptr || textSlots_.size() >= count) {
      continue;
    }
    textSlots_.push_back(TextSlot{code, 0, 0});
    textKeyNames_.emplace_back(name);
  }
  named = named || places == TextPlaces::rareNamedKeys;
  for (xkb_keycode_t keycode = lowest; !named && keycode <= highest && textSlots_.size() < count;
       ++keycode) {
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (name == nullptr || xkb_keymap_num_layouts_for_key(keymap_, keycode) != 0) continue;
    textSlots_.push_back(TextSlot{keycode - kKeycodeOffset, 0, 0});
    textKeyNames_.emplace_back(name);
  }
  std::string declared;
  xkb_keycode_t next = highest;
  for (size_t added = 0; !named && textSlots_.size() < count; ++added) {
    ++next;
    // Key names are four characters at most; these three digits are the added key's number.
    std::array<char, 8> name{};
    std::snprintf(name.data(), name.size(), "T%03zu", added % 1000);
    if (xkb_keymap_key_by_name(keymap_, name.data()) != XKB_KEYCODE_INVALID) continue;
    declared += "\t<" + std::string(name.data()) + "> = " + std::to_string(next) + ";\n";
    textSlots_.push_back(TextSlot{next - kKeycodeOffset, 0, 0});
    textKeyNames_.emplace_back(name.data());
  }
  for (const TextSlot& slot : textSlots_) textCodes_.push_back(slot.code);

  char* serialized = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (serialized == nullptr) return;
  std::string text(serialized);
  std::free(serialized);
  if (!declared.empty()) {
    if (!insertAtSectionEnd(text, "xkb_keycodes", declared)) return;
    std::string maximum = "maximum = " + std::to_string(highest) + ";";
    size_t at = text.find(maximum);
    if (at != std::string::npos) {
      text.replace(at, maximum.size(), "maximum = " + std::to_string(next) + ";");
    }
  }
  // The symbols section named as only the relay's keymaps are (kOwnKeymapMark).
  size_t symbols = text.find("xkb_symbols \"");
  size_t nameEnd = symbols == std::string::npos ? symbols : text.find('"', symbols + 13);
  if (nameEnd == std::string::npos) return;
  text.replace(symbols, nameEnd + 1 - symbols, kOwnKeymapMark);
  size_t cut = 0;
  if (!insertAtSectionEnd(text, "xkb_symbols", "", &cut)) return;
  head_ = text.substr(0, cut);
  tail_ = text.substr(cut);
}

std::optional<LayoutKey> KeymapBuilder::find(uint32_t keysym) const {
  std::optional<LayoutKey> key = layoutKeys_->find(keysym);
  // The PC keyboard's keys, up to KEY_COMPOSE, all have a name.
  constexpr uint32_t kLastPcKey = 127;
  if (key && key->code > kLastPcKey &&
      std::find(kNamedTextKeys.begin(), kNamedTextKeys.end(), key->code) == kNamedTextKeys.end()) {
    return std::nullopt;
  }
  return key;
}

std::string KeymapBuilder::text(std::span<const uint32_t> bound) const {
  // Each key's keysyms by layout and level. A later statement for a key of the layout adds its
  // layouts to those it has.
  using Levels = std::array<std::string, 2>;
  std::map<std::string, std::map<uint32_t, Levels>> keys;
  for (size_t i = 0; i < bound.size() && i < textKeyNames_.size(); ++i) {
    if (bound[i] == 0) continue;
    std::array<char, 64> keysym{};
    if (xkb_keysym_get_name(bound[i], keysym.data(), keysym.size()) <= 0) continue;
    const TextSlot& slot = textSlots_[i];
    keys[textKeyNames_[i]][slot.layout][std::min(slot.level, 1U)] = keysym.data();
  }
  std::string bindings;
  for (const auto& [name, layouts] : keys) {
    std::string parts;
    for (const auto& [layout, levels] : layouts) {
      std::string group = "[Group" + std::to_string(layout + 1) + "]= ";
      if (!parts.empty()) parts += ", ";
      // The type too, for a key of the layout whose own type has more levels.
      bool one = levels[1].empty();
      parts.append("type").append(group).append(one ? "\"ONE_LEVEL\"" : "\"TWO_LEVEL\"");
      parts.append(", symbols").append(group).append("[ ");
      if (one) {
        parts.append(levels[0]);
      } else {
        parts.append(levels[0].empty() ? "NoSymbol" : levels[0]).append(", ").append(levels[1]);
      }
      parts.append(" ]");
    }
    bindings.append("\tkey <").append(name).append("> { ").append(parts).append(" };\n");
  }
  return head_ + bindings + tail_;
}

}  // namespace input_relay
