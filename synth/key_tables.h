// Translation of Windows virtual-key codes (the wire's key names) into macOS virtual key codes
// (key positions of the US ANSI keyboard).
#ifndef INPUT_RELAY_SYNTH_KEY_TABLES_H_
#define INPUT_RELAY_SYNTH_KEY_TABLES_H_

#include <cstdint>
#include <optional>

#include "platform/event_services.h"

namespace input_relay {

struct ModifierKey {
  CGKeyCode code;
  CGEventFlags flag;  // the one bit the key latches while it is down
};

// Every code outside the tables, whatever its size or sign, yields none; nothing is truncated.
std::optional<ModifierKey> lookupModifierKey(int64_t windowsCode);
std::optional<CGKeyCode> lookupKeyCode(int64_t windowsCode);

}  // namespace input_relay

#endif  // INPUT_RELAY_SYNTH_KEY_TABLES_H_
