#include "platform/gnome/keys.h"

#include <optional>

#include "platform/linux/key_positions.h"

namespace input_relay::gnome {

void Keys::key(const EmulatedEvent& event) {
  // A modifier's flags-changed event is in the flags already, which holdModifiers followed; mutter
  // keeps the keys of each session apart, so no other relay's modifier is left to let go.
  if (event.type == kCGEventFlagsChanged) return;
  std::optional<uint16_t> code = evdevCodeAt(event.key);
  if (!code) return;
  send(*code, event.keyDown ? Press::pressed : Press::released);
}

}  // namespace input_relay::gnome
