#include "channel/utf8.h"

#include <cstdint>

namespace input_relay {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at the start of `text`, or of the maximal prefix of one
// (at least 1) when it is ill-formed, with `valid` telling which.
size_t sequenceAt(std::string_view text, bool& valid) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  valid = true;
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    valid = false;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= text.size() || byte(i) < low || byte(i) > high) {
      valid = false;
      return i;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Appends the valid form of whole sequences from the start of `text` until `out` holds at least
// `enough` bytes or the text ends; returns how many bytes of the text it took.
size_t appendValid(std::string& out, std::string_view text, size_t enough) {
  size_t taken = 0;
  while (taken < text.size() && out.size() < enough) {
    bool valid = false;
    size_t length = sequenceAt(text.substr(taken), valid);
    if (valid) {
      out.append(text.substr(taken, length));
    } else {
      out.append(kReplacement);
    }
    taken += length;
  }
  return taken;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendValid(out, text, std::string::npos);
  return out;
}

void writeValidUtf8(FILE* out, std::string_view text) {
  constexpr size_t kPiece = size_t{64} * 1024;
  std::string piece;
  piece.reserve(kPiece + kReplacement.size());
  while (!text.empty()) {
    piece.clear();
    text.remove_prefix(appendValid(piece, text, kPiece));
    std::fwrite(piece.data(), 1, piece.size(), out);
  }
}

}  // namespace input_relay
