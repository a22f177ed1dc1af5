// The characters of the keysyms that name a character by a number of their own, older than the
// keysyms that are Unicode code points: a Russian layout's keys carry Cyrillic_pe, not U+043F.
#ifndef INPUT_RELAY_PLATFORM_X11_LEGACY_KEYSYMS_H_
#define INPUT_RELAY_PLATFORM_X11_LEGACY_KEYSYMS_H_

#include <cstdint>
#include <optional>

namespace input_relay::x11 {

// The character `keysym` types, when it is one of those keysyms; none otherwise.
std::optional<char32_t> characterOfLegacyKeysym(uint32_t keysym);

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_LEGACY_KEYSYMS_H_
