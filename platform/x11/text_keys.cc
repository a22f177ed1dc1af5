#include "platform/x11/text_keys.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/utf16.h"

namespace input_relay::x11 {

namespace {

// The furthest ahead the expected keysyms are looked at when a batch is planned.
constexpr size_t kLookAhead = 4096;
constexpr size_t kNever = SIZE_MAX;

}  // namespace

std::u32string charactersOf(std::u16string_view chunk) {
  if (chunk.size() == 2 && utf16::isHighSurrogate(chunk[0]) && utf16::isLowSurrogate(chunk[1])) {
    return std::u32string(1, utf16::combine(chunk[0], chunk[1]));
  }
  std::u32string characters;
  for (char16_t unit : chunk) {
    characters += utf16::isSurrogate(unit) ? utf16::kReplacementCharacter : unit;
  }
  return characters;
}

std::optional<uint32_t> keysymFor(char32_t c) {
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

std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) {
  std::optional<char32_t> untypable;
  utf16::walkChunks(units, [&](std::span<const uint16_t> chunk) {
    for (char32_t c : charactersOf(utf16::view(chunk))) {
      if (!keysymFor(c)) {
        untypable = c;
        return false;
      }
    }
    return true;
  });
  return untypable;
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

TextKeys::TextKeys(const std::vector<uint8_t>& spare, size_t levels)
    : levels_(std::clamp<size_t>(levels, 1, kMostLevels)) {
  for (uint8_t keycode : spare) keys_.emplace_back(keycode);
}

void TextKeys::expect(std::vector<uint32_t> keysyms) {
  expected_ = std::move(keysyms);
  cursor_ = 0;
}

void TextKeys::consume(uint32_t keysym) {
  // A press the expectation did not foresee (the keyboard's state changed) skips nothing.
  constexpr size_t kSearched = 8;
  for (size_t i = cursor_; i < expected_.size() && i < cursor_ + kSearched; ++i) {
    if (expected_[i] == keysym) {
      cursor_ = i + 1;
      return;
    }
  }
}

TextKeys::Rebinding TextKeys::bindBatch(uint32_t keysym, unsigned reachable, double now) {
  struct Slot {
    Key* key;
    size_t level;
    size_t nextUse;
    double settled;
  };
  // When each keysym ahead is first needed, counted from now.
  std::unordered_map<uint32_t, size_t> nextUse;
  std::vector<uint32_t> wanted{keysym};
  size_t ahead = std::min(expected_.size(), cursor_ + kLookAhead);
  for (size_t i = cursor_; i < ahead; ++i) {
    if (nextUse.try_emplace(expected_[i], i - cursor_).second && expected_[i] != keysym) {
      wanted.push_back(expected_[i]);
    }
  }
  nextUse[keysym] = 0;
  auto useOf = [&nextUse](uint32_t bound) {
    auto found = nextUse.find(bound);
    return found == nextUse.end() ? kNever : found->second;
  };
  std::vector<Slot> free;
  for (Key& key : keys_) {
    // A held keycode keeps its binding until its key-up, which must type what its key-down did.
    if (key.heldFor) continue;
    for (size_t level = 0; level < levels_; ++level) {
      if ((reachable & (1U << level)) == 0) continue;
      free.push_back({&key, level, useOf(key.row[level]), settledAt(key.levels[level])});
    }
  }
  if (free.empty()) return {};
  // Keysyms a reachable level has already need no binding.
  std::erase_if(wanted, [&free, keysym](uint32_t w) {
    if (w == keysym) return false;
    return std::any_of(free.begin(), free.end(),
                       [w](const Slot& slot) { return slot.key->row[slot.level] == w; });
  });
  // Settled levels first; among them the one needed last (or never), then the one used longest
  // ago.
  std::stable_sort(free.begin(), free.end(), [now](const Slot& a, const Slot& b) {
    bool aSettled = a.settled <= now;
    bool bSettled = b.settled <= now;
    if (aSettled != bSettled) return aSettled;
    if (a.nextUse != b.nextUse) return a.nextUse > b.nextUse;
    return a.key->levels[a.level].lastUse < b.key->levels[b.level].lastUse;
  });
  double batchSettled = free.front().settled;
  double latest = std::max(now, batchSettled) + kBatchSlack;
  std::vector<Key*> changed;
  for (size_t i = 0; i < wanted.size() && i < free.size(); ++i) {
    const Slot& slot = free[i];
    if (i > 0) {
      // A level whose keysym is needed before this one, or that is long in settling, is left.
      if (slot.nextUse <= useOf(wanted[i]) || slot.settled > latest) break;
    }
    slot.key->row[slot.level] = wanted[i];
    // Freshly bound levels rank as just used, so that the batch does not evict itself.
    slot.key->levels[slot.level].lastUse = ++uses_;
    if (std::find(changed.begin(), changed.end(), slot.key) == changed.end()) {
      changed.push_back(slot.key);
    }
  }
  Rebinding rebinding{{}, batchSettled};
  rebinding.batch.reserve(changed.size());
  for (const Key* key : changed) rebinding.batch.push_back({key->keycode, key->row});
  return rebinding;
}

std::optional<TextKeys::Press> TextKeys::pressLevel(uint32_t keysym, unsigned reachable,
                                                    uint8_t preferred, double now) {
  Rebinding rebinding;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Key* found = nullptr;
    size_t foundLevel = 0;
    for (Key& key : keys_) {
      if (key.heldFor) continue;
      for (size_t level = 0; level < levels_; ++level) {
        if ((reachable & (1U << level)) == 0) continue;
        if (key.row[level] == keysym && (found == nullptr || level == preferred)) {
          found = &key;
          foundLevel = level;
        }
      }
    }
    if (found != nullptr) {
      consume(keysym);
      hold(*found, keysym, 1U << foundLevel);
      return Press{{found->keycode, static_cast<uint8_t>(foundLevel)}, std::move(rebinding)};
    }
    if (attempt == 0) rebinding = bindBatch(keysym, reachable, now);
  }
  return std::nullopt;
}

std::optional<TextKeys::Press> TextKeys::pressRow(const Row& row) {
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
  Rebinding rebinding;
  if (chosen->row != row) {
    rebinding = {{{chosen->keycode, row}}, settledAt(*chosen, every)};
    chosen->row = row;
  }
  consume(row[0]);
  // In a state that chooses no level, the press may type what any of them has.
  hold(*chosen, row[0], every);
  return Press{{chosen->keycode, 0}, std::move(rebinding)};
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

TextKeys::Rebinding TextKeys::restore(double settleTime) {
  Rebinding rebinding;
  for (Key& key : keys_) {
    if (key.row != Row{}) {
      rebinding.batch.push_back({key.keycode, Row{}});
      rebinding.settledAt = std::max(
          rebinding.settledAt, settledAt(key, (1U << levels_) - 1) - kSettleTime + settleTime);
    }
    key.row = Row{};
    key.heldFor.reset();
    key.heldLevels = 0;
  }
  return rebinding;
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

}  // namespace input_relay::x11
