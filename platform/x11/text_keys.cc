#include "platform/x11/text_keys.h"

#include <algorithm>
#include <utility>

namespace input_relay {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isSurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }
bool isHighSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

std::optional<char32_t> codePointOf(std::u16string_view chunk) {
  if (chunk.empty()) return std::nullopt;
  if (chunk.size() == 1 && !isSurrogate(chunk[0])) return chunk[0];
  if (chunk.size() == 2 && isHighSurrogate(chunk[0]) && isLowSurrogate(chunk[1])) {
    return 0x10000 + ((static_cast<char32_t>(chunk[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(chunk[1]) - 0xDC00);
  }
  return kReplacementCharacter;
}

}  // namespace

std::optional<uint32_t> keysymForText(std::u16string_view chunk) {
  std::optional<char32_t> codePoint = codePointOf(chunk);
  if (!codePoint) return std::nullopt;
  char32_t c = *codePoint;
  // Latin-1's printable characters are keysyms of the same number.
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  // Controls that a key types. A line feed becomes Return: the key that ends a line everywhere,
  // where the Linefeed keysym means nothing to most clients.
  switch (c) {
    case 0x08:
      return 0xFF08;  // BackSpace
    case 0x09:
      return 0xFF09;  // Tab
    case 0x0A:
    case 0x0D:
      return 0xFF0D;  // Return
    case 0x1B:
      return 0xFF1B;  // Escape
    case 0x7F:
      return 0xFFFF;  // Delete
    default:
      break;
  }
  // Every other character has the keysym 0x01000000 + its code point; the range begins at U+0100.
  if (c >= 0x100) return 0x01000000 + c;
  return std::nullopt;
}

double TextKeys::settledAt(const Level& level) {
  return level.lastUse == 0 ? 0 : level.releasedAt + kSettleTime;
}

double TextKeys::settledAt(const Key& key, unsigned levels) const {
  double latest = 0;
  for (size_t level = 0; level < levels_; ++level) {
    if ((levels & (1U << level)) != 0) latest = std::max(latest, settledAt(key.levels[level]));
  }
  return latest;
}

uint64_t TextKeys::lastUse(const Key& key) const {
  uint64_t latest = 0;
  for (size_t level = 0; level < levels_; ++level) {
    latest = std::max(latest, key.levels[level].lastUse);
  }
  return latest;
}

void TextKeys::hold(Key& key, uint32_t keysym, unsigned levels) {
  key.heldFor = keysym;
  key.heldLevels = levels;
  ++uses_;
  for (size_t level = 0; level < levels_; ++level) {
    if ((levels & (1U << level)) != 0) key.levels[level].lastUse = uses_;
  }
}

TextKeys::TextKeys(const std::vector<uint8_t>& spare, size_t levels, Rebind rebind)
    : levels_(std::clamp<size_t>(levels, 1, kMostLevels)), rebind_(std::move(rebind)) {
  for (uint8_t keycode : spare) keys_.emplace_back(keycode);
}

std::optional<TextKey> TextKeys::pressLevel(uint32_t keysym, unsigned reachable,
                                            uint8_t preferred) {
  Key* found = nullptr;
  size_t foundLevel = 0;
  Key* oldest = nullptr;
  size_t oldestLevel = 0;
  for (Key& key : keys_) {
    // A held keycode keeps its binding until its key-up, which must type what its key-down did.
    if (key.heldFor) continue;
    for (size_t level = 0; level < levels_; ++level) {
      if ((reachable & (1U << level)) == 0) continue;
      if (key.row[level] == keysym && (found == nullptr || level == preferred)) {
        found = &key;
        foundLevel = level;
      }
      if (oldest == nullptr || key.levels[level].lastUse < oldest->levels[oldestLevel].lastUse) {
        oldest = &key;
        oldestLevel = level;
      }
    }
  }
  if (found == nullptr) {
    if (oldest == nullptr) return std::nullopt;
    found = oldest;
    foundLevel = oldestLevel;
    Row row = found->row;
    row[foundLevel] = keysym;
    rebind_(found->keycode, row, settledAt(found->levels[foundLevel]));
    found->row = row;
  }
  hold(*found, keysym, 1U << foundLevel);
  return TextKey{found->keycode, static_cast<uint8_t>(foundLevel)};
}

std::optional<TextKey> TextKeys::pressRow(const Row& row) {
  Key* chosen = nullptr;
  for (Key& key : keys_) {
    if (key.heldFor) continue;
    if (key.row == row) {
      chosen = &key;
      break;
    }
    if (chosen == nullptr || lastUse(key) < lastUse(*chosen)) chosen = &key;
  }
  if (chosen == nullptr) return std::nullopt;
  unsigned every = (1U << levels_) - 1;
  if (chosen->row != row) {
    rebind_(chosen->keycode, row, settledAt(*chosen, every));
    chosen->row = row;
  }
  // In a state that chooses no level, the press may type what any of them has.
  hold(*chosen, row[0], every);
  return TextKey{chosen->keycode, 0};
}

std::optional<uint8_t> TextKeys::release(uint32_t keysym, double now) {
  for (Key& key : keys_) {
    if (key.heldFor != keysym) continue;
    for (size_t level = 0; level < levels_; ++level) {
      if ((key.heldLevels & (1U << level)) != 0) key.levels[level].releasedAt = now;
    }
    key.heldFor.reset();
    key.heldLevels = 0;
    return key.keycode;
  }
  return std::nullopt;
}

void TextKeys::restore() {
  for (Key& key : keys_) {
    if (key.row != Row{}) rebind_(key.keycode, Row{}, settledAt(key, (1U << levels_) - 1));
    key.row = Row{};
    key.heldFor.reset();
    key.heldLevels = 0;
  }
}

void TextKeys::reconcile(const std::function<Found(uint8_t keycode, const Row& row)>& find) {
  std::vector<Key> kept;
  for (const Key& key : keys_) {
    switch (find(key.keycode, key.row)) {
      case Found::asBound:
        kept.push_back(key);
        break;
      case Found::empty:
        kept.emplace_back(key.keycode);
        break;
      case Found::taken:
        break;
    }
  }
  keys_ = std::move(kept);
}

bool TextKeys::lends(uint8_t keycode) const {
  for (const Key& key : keys_) {
    if (key.keycode == keycode) return true;
  }
  return false;
}

}  // namespace input_relay
