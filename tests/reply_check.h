// What any reply line of the relay must look like, checked without the relay's own code: shared by
// the abuse tests and the fuzz targets.
#ifndef INPUT_RELAY_TESTS_REPLY_CHECK_H_
#define INPUT_RELAY_TESTS_REPLY_CHECK_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace input_relay {

// Decodes every sequence and tests its value, rather than matching byte ranges as the relay does.
inline bool isValidUtf8(std::string_view text) {
  constexpr std::array<uint32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};  // no overlong forms
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i);
    size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    uint32_t value = length == 1 ? lead : lead & (0x7FU >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      value = value << 6 | (byte(i + k) & 0x3FU);
    }
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// One reply line, without its line feed: "ready", "err not-trusted", or "err " and one of the
// error texts, an echoed token being non-empty and free of spaces and line feeds.
inline bool isKnownReply(std::string_view line) {
  if (line == "ready" || line == "err not-trusted") return true;
  if (!line.starts_with("err ")) return false;
  std::string_view text = line.substr(4);
  for (std::string_view fixed : {"bad move", "bad button", "bad wheel", "bad key", "bad text",
                                 "could not make the event", "line too long"}) {
    if (text == fixed) return true;
  }
  for (std::string_view prefix : {"unknown command ", "unknown button "}) {
    if (text.starts_with(prefix)) {
      std::string_view token = text.substr(prefix.size());
      return !token.empty() && token.find_first_of(" \n") == std::string_view::npos;
    }
  }
  constexpr std::string_view kNoKey = "no key for ";
  if (!text.starts_with(kNoKey)) return false;
  std::string_view code = text.substr(kNoKey.size());
  if (code.starts_with('-')) code.remove_prefix(1);
  if (code.empty() || (code.size() > 1 && code[0] == '0')) return false;
  return code.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_REPLY_CHECK_H_
