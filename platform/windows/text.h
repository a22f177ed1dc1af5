// Text for Windows: each chunk of UTF-16 units as Unicode keyboard input.
#ifndef INPUT_RELAY_PLATFORM_WINDOWS_TEXT_H_
#define INPUT_RELAY_PLATFORM_WINDOWS_TEXT_H_

#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/windows/keys.h"

namespace input_relay::windows {

// Appends the inputs that press (or release) the chunk the relay posts as one character: a
// surrogate pair as both its halves, so that they arrive together; Backspace, Tab, line feed and
// Return through their keys, since many programs ignore those as Unicode input. A chunk that is
// no character is each of its units, a surrogate without its partner standing for U+FFFD.
void appendTextInputs(std::u16string_view chunk, KeyMotion motion, std::vector<INPUT>& inputs);

}  // namespace input_relay::windows

#endif  // INPUT_RELAY_PLATFORM_WINDOWS_TEXT_H_
