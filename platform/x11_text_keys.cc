#include "platform/x11_text_keys.h"

#include <utility>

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

double TextKeys::settledAt(const Slot& slot) {
  return slot.lastUse == 0 ? 0 : slot.releasedAt + kSettleTime;
}

TextKeys::TextKeys(const std::vector<uint8_t>& spare, Rebind rebind) : rebind_(std::move(rebind)) {
  for (uint8_t keycode : spare) slots_.push_back(Slot{keycode});
}

std::optional<uint8_t> TextKeys::press(uint32_t keysym) {
  Slot* chosen = nullptr;
  for (Slot& slot : slots_) {
    if (slot.keysym == keysym) {
      chosen = &slot;
      break;
    }
    // A held keycode keeps its binding until its key-up, which must type what its key-down did.
    if (!slot.held && (chosen == nullptr || slot.lastUse < chosen->lastUse)) chosen = &slot;
  }
  if (chosen == nullptr) return std::nullopt;
  if (chosen->keysym != keysym) {
    rebind_(chosen->keycode, keysym, settledAt(*chosen));
    chosen->keysym = keysym;
  }
  chosen->held = true;
  chosen->lastUse = ++uses_;
  return chosen->keycode;
}

std::optional<uint8_t> TextKeys::release(uint32_t keysym, double now) {
  for (Slot& slot : slots_) {
    if (slot.keysym == keysym && slot.held) {
      slot.held = false;
      slot.releasedAt = now;
      return slot.keycode;
    }
  }
  return std::nullopt;
}

void TextKeys::restore() {
  for (Slot& slot : slots_) {
    if (slot.keysym != 0) rebind_(slot.keycode, 0, settledAt(slot));
    slot.keysym = 0;
    slot.held = false;
  }
}

void TextKeys::reconcile(const std::function<uint32_t(uint8_t keycode)>& boundTo) {
  std::vector<Slot> kept;
  for (const Slot& slot : slots_) {
    uint32_t keysym = boundTo(slot.keycode);
    if (keysym == slot.keysym) {
      kept.push_back(slot);
    } else if (keysym == 0) {
      kept.push_back(Slot{slot.keycode});
    }
  }
  slots_ = std::move(kept);
}

bool TextKeys::lends(uint8_t keycode) const {
  for (const Slot& slot : slots_) {
    if (slot.keycode == keycode) return true;
  }
  return false;
}
