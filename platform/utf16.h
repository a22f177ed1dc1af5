// UTF-16 as the text command carries it: units that need not be well formed. Shared by the relay's
// text operation and every backend that turns text into keys.
#ifndef INPUT_RELAY_PLATFORM_UTF16_H_
#define INPUT_RELAY_PLATFORM_UTF16_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace input_relay::utf16 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool isHighSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
constexpr bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }
constexpr bool isSurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }

constexpr char32_t combine(char16_t high, char16_t low) {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
         (static_cast<char32_t>(low) - 0xDC00);
}

struct Character {
  char32_t value;
  size_t length;  // in units: 2 for a surrogate pair, else 1
};

// The character that starts at `index`, which must lie inside `units`: a surrogate pair's
// character, U+FFFD for a surrogate without its partner (what a system can type of it), or else
// the unit itself.
constexpr Character characterAt(std::span<const uint16_t> units, size_t index) {
  char16_t unit = units[index];
  if (isHighSurrogate(unit) && index + 1 < units.size() && isLowSurrogate(units[index + 1])) {
    return {combine(unit, units[index + 1]), 2};
  }
  return {isSurrogate(unit) ? kReplacementCharacter : unit, 1};
}

// The units as the characters' code units they are.
inline std::u16string_view view(std::span<const uint16_t> units) {
  return {reinterpret_cast<const char16_t*>(units.data()), units.size()};
}

// Calls `visit` with each chunk of `units` in order, as the text operation posts them, for as long
// as it returns true: a chunk is a unit, or a high surrogate with the unit after it, whatever that
// unit is, unless the high surrogate is last.
template <class Visit>
constexpr void walkChunks(std::span<const uint16_t> units, Visit visit) {
  size_t t = 0;
  while (t < units.size()) {
    size_t length = isHighSurrogate(units[t]) && t + 1 < units.size() ? 2 : 1;
    if (!visit(units.subspan(t, length))) return;
    t += length;
  }
}

}  // namespace input_relay::utf16

#endif  // INPUT_RELAY_PLATFORM_UTF16_H_
