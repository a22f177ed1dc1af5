// Keys by position on mutter: evdev codes through NotifyKeyboardKeycode, which mutter reads with
// its own layout, and the relay's latched modifiers held as the left modifier keys around the
// events that carry them.
#ifndef INPUT_RELAY_PLATFORM_GNOME_KEYS_H_
#define INPUT_RELAY_PLATFORM_GNOME_KEYS_H_

#include "platform/gnome/session.h"
#include "platform/linux/held_input.h"
#include "platform/own/linked_backend.h"

namespace input_relay::gnome {

class Keys : public PositionKeys<Session&> {
 public:
  explicit Keys(Session& session) : PositionKeys(session) {}

  // A key event of the relay's by position (not text).
  void key(const EmulatedEvent& event);
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_KEYS_H_
