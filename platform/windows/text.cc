#include "platform/windows/text.h"

#include <optional>

#include "platform/utf16.h"

namespace input_relay::windows {

namespace {

// The key that types a control character, for those that programs expect from a key.
std::optional<PcKey> keyTyping(char16_t unit) {
  switch (unit) {
    case u'\b':
      return PcKey{0x0E, VK_BACK, Extended::no};
    case u'\t':
      return PcKey{0x0F, VK_TAB, Extended::no};
    // A line feed ends a line as Return does: the key programs know, where a Unicode line feed
    // means Control+Enter to some and nothing to most.
    case u'\n':
    case u'\r':
      return PcKey{0x1C, VK_RETURN, Extended::no};
    default:
      return std::nullopt;
  }
}

INPUT unicodeInput(char16_t unit, KeyMotion motion) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = unit;
  input.ki.dwFlags = KEYEVENTF_UNICODE;
  if (motion == KeyMotion::release) input.ki.dwFlags |= KEYEVENTF_KEYUP;
  return input;
}

void appendUnit(char16_t unit, KeyMotion motion, std::vector<INPUT>& inputs) {
  if (std::optional<PcKey> key = keyTyping(unit)) {
    inputs.push_back(keyInput(*key, motion));
    return;
  }
  inputs.push_back(unicodeInput(utf16::isSurrogate(unit) ? char16_t{0xFFFD} : unit, motion));
}

}  // namespace

void appendTextInputs(std::u16string_view chunk, KeyMotion motion, std::vector<INPUT>& inputs) {
  if (chunk.size() == 2 && utf16::isHighSurrogate(chunk[0]) && utf16::isLowSurrogate(chunk[1])) {
    inputs.push_back(unicodeInput(chunk[0], motion));
    inputs.push_back(unicodeInput(chunk[1], motion));
    return;
  }
  for (char16_t unit : chunk) appendUnit(unit, motion, inputs);
}

}  // namespace input_relay::windows
