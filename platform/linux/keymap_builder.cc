#include "platform/linux/keymap_builder.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

#include "platform/linux/key_positions.h"

namespace input_relay {

namespace {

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

std::unique_ptr<KeymapBuilder> KeymapBuilder::compile(const LayoutNames& names, size_t textKeys) {
  std::unique_ptr<KeymapBuilder> builder(new KeymapBuilder);
  builder->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (builder->context_ == nullptr) return nullptr;
  xkb_context_set_log_fn(builder->context_, dropLibraryMessage);
  xkb_rule_names rules{orNull(names.rules), orNull(names.model), orNull(names.layout),
                       orNull(names.variant), orNull(names.options)};
  builder->keymap_ =
      xkb_keymap_new_from_names(builder->context_, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!builder->build(textKeys)) return nullptr;
  return builder;
}

std::unique_ptr<KeymapBuilder> KeymapBuilder::extend(xkb_keymap* layout, size_t textKeys) {
  if (layout == nullptr) return nullptr;
  std::unique_ptr<KeymapBuilder> builder(new KeymapBuilder);
  builder->keymap_ = xkb_keymap_ref(layout);
  if (!builder->build(textKeys)) return nullptr;
  return builder;
}

bool KeymapBuilder::build(size_t textKeys) {
  if (keymap_ == nullptr) return false;
  findTextKeys(textKeys);
  layoutKeys_.emplace(keymap_);
  return !head_.empty();
}

KeymapBuilder::~KeymapBuilder() {
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (context_ != nullptr) xkb_context_unref(context_);
}

void KeymapBuilder::findTextKeys(size_t count) {
  xkb_keycode_t lowest = xkb_keymap_min_keycode(keymap_);
  xkb_keycode_t highest = xkb_keymap_max_keycode(keymap_);
  for (xkb_keycode_t keycode = lowest; keycode <= highest && textCodes_.size() < count; ++keycode) {
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (name == nullptr || xkb_keymap_num_layouts_for_key(keymap_, keycode) != 0) continue;
    textCodes_.push_back(keycode - kKeycodeOffset);
    textKeyNames_.emplace_back(name);
  }
  std::string declared;
  xkb_keycode_t next = highest;
  for (size_t added = 0; textCodes_.size() < count; ++added) {
    ++next;
    // Key names are four characters at most; these three digits are the added key's number.
    std::array<char, 8> name{};
    std::snprintf(name.data(), name.size(), "T%03zu", added % 1000);
    if (xkb_keymap_key_by_name(keymap_, name.data()) != XKB_KEYCODE_INVALID) continue;
    declared += "\t<" + std::string(name.data()) + "> = " + std::to_string(next) + ";\n";
    textCodes_.push_back(next - kKeycodeOffset);
    textKeyNames_.emplace_back(name.data());
  }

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

std::string KeymapBuilder::text(std::span<const uint32_t> bound) const {
  std::string bindings;
  for (size_t i = 0; i < bound.size() && i < textKeyNames_.size(); ++i) {
    if (bound[i] == 0) continue;
    std::array<char, 64> keysym{};
    if (xkb_keysym_get_name(bound[i], keysym.data(), keysym.size()) <= 0) continue;
    bindings += "\tkey <" + textKeyNames_[i] + "> { [ " + keysym.data() + " ] };\n";
  }
  return head_ + bindings + tail_;
}

}  // namespace input_relay
