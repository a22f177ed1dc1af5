// Keys for Windows: where each macOS key position sits on a PC keyboard, and the keyboard input
// that presses it.
#ifndef INPUT_RELAY_PLATFORM_WINDOWS_KEYS_H_
#define INPUT_RELAY_PLATFORM_WINDOWS_KEYS_H_

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/own_event_services.h"

namespace input_relay::windows {

// Whether the key sends the 0xE0 prefix before its scan code: the keys that a PC keyboard
// doubles, in the copy that came later (the arrows, the block above them, right-hand modifiers,
// keypad Enter and divide, the Windows logo keys).
enum class Extended : uint8_t { no, yes };

struct PcKey {
  uint16_t scanCode;   // scan code set 1, without the prefix
  uint8_t virtualKey;  // as the US layout names the key
  Extended extended;
};

enum class KeyMotion : uint8_t { press, release };

// The PC key at `macCode`'s position, for every key the relay can post and the right-hand
// modifiers and keypad Enter; none for any other code.
std::optional<PcKey> pcKeyAt(CGKeyCode macCode);

INPUT keyInput(PcKey key, KeyMotion motion);

// The four modifier flags the relay latches.
inline constexpr CGEventFlags kModifierFlags = kCGEventFlagMaskShift | kCGEventFlagMaskControl |
                                               kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand;

// Appends the presses and releases of the left-hand modifier keys that take the keyboard from
// `held` to `wanted` (both masked to kModifierFlags).
void appendModifierChanges(CGEventFlags held, CGEventFlags wanted, std::vector<INPUT>& inputs);

}  // namespace input_relay::windows

#endif  // INPUT_RELAY_PLATFORM_WINDOWS_KEYS_H_
