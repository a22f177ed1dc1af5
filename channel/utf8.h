#ifndef INPUT_RELAY_CHANNEL_UTF8_H_
#define INPUT_RELAY_CHANNEL_UTF8_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace input_relay {

// The text with every maximal ill-formed subsequence replaced by U+FFFD, as Unicode recommends;
// well-formed text comes back unchanged.
std::string validUtf8(std::string_view text);

// Writes validUtf8(text) to `out` a piece at a time, so that the echo of a long token takes no
// copy of three times its size.
void writeValidUtf8(FILE* out, std::string_view text);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_UTF8_H_
