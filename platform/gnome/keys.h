// Keys by position on mutter: evdev codes through NotifyKeyboardKeycode, which mutter reads with
// its own layout, and the relay's latched modifiers held as the left modifier keys around the
// events that carry them.
#ifndef INPUT_RELAY_PLATFORM_GNOME_KEYS_H_
#define INPUT_RELAY_PLATFORM_GNOME_KEYS_H_

#include <cstdint>

#include "platform/emulated_event.h"
#include "platform/gnome/session.h"
#include "platform/held_input.h"

namespace input_relay::gnome {

class Keys {
 public:
  explicit Keys(Session& session) : session_(session) {}

  // Presses and lets go of modifier keys until exactly those of `flags` are held.
  void holdModifiers(CGEventFlags flags);
  // A key event of the relay's by position (not text).
  void key(const EmulatedEvent& event);
  // Lets go of every key the relay holds.
  void releaseAll();
  // The session that held the keys is gone, and with it the keys.
  void forgetHeld() { held_.forget(); }

 private:
  void send(uint32_t code, Press state);

  Session& session_;
  // The keys the relay holds down, modifiers included.
  HeldKeys held_;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_KEYS_H_
