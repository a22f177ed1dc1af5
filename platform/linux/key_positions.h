// Key positions: from a macOS virtual key code to the Linux evdev code of the same physical key,
// which every Linux backend posts keys by.
#ifndef INPUT_RELAY_PLATFORM_LINUX_KEY_POSITIONS_H_
#define INPUT_RELAY_PLATFORM_LINUX_KEY_POSITIONS_H_

#include <cstdint>
#include <optional>

#include "platform/own_event_services.h"

namespace input_relay {

// The evdev code of the key at `macCode`'s position, for every key the relay can post; none for
// any other code.
std::optional<uint16_t> evdevCodeAt(CGKeyCode macCode);

// How much higher than its evdev code a key is numbered by an X server that takes its keymap from
// evdev, and by every xkbcommon keymap, which numbers keys as X does.
inline constexpr uint32_t kKeycodeOffset = 8;

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_KEY_POSITIONS_H_
