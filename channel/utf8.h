#ifndef INPUT_RELAY_CHANNEL_UTF8_H_
#define INPUT_RELAY_CHANNEL_UTF8_H_

#include <string>
#include <string_view>

// The text with every maximal ill-formed subsequence replaced by U+FFFD, as Unicode recommends;
// well-formed text comes back unchanged.
std::string validUtf8(std::string_view text);

#endif  // INPUT_RELAY_CHANNEL_UTF8_H_
