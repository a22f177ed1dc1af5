// The relay's keys on KWin: keys by position (evdev codes), the latched modifiers held as their
// keys around the events that carry them, and every key it holds let go of at the end.
#ifndef INPUT_RELAY_PLATFORM_KDE_KEYS_H_
#define INPUT_RELAY_PLATFORM_KDE_KEYS_H_

#include <cstdint>
#include <optional>

#include "platform/kde/connection.h"
#include "platform/kde/text.h"
#include "platform/linux/held_input.h"
#include "platform/own/linked_backend.h"

namespace input_relay::kde {

// Posts keys through the fake input.
struct FakeKeys {
  Connection& connection;
  void keycode(uint32_t code, Press state) const;
};

class FakeKeyboard : public PositionKeys<FakeKeys> {
 public:
  explicit FakeKeyboard(Connection& connection)
      : PositionKeys(FakeKeys{connection}), connection_(connection) {}

  // A key event by position; a modifier key's up lets go of that modifier.
  void key(const EmulatedEvent& event);
  // Types `stroke` whole: its modifiers down, the key down and up, its modifiers up. Shift held
  // for the latched modifiers is let go of meanwhile when the stroke has no Shift of its own.
  void type(const Keystroke& stroke, std::optional<uint32_t> shiftKey);
  // Types a keysym through KWin's own keymap (fake input 6): KWin presses the key and the modifier
  // keys of its level, and adds a key for a keysym its keymap lacks. Shift held for the latched
  // modifiers is let go of meanwhile, as for a stroke without Shift.
  void typeKeysym(uint32_t keysym);
  // Presses and lets go of a key the relay does not hold.
  void tap(uint32_t code);

 private:
  // Lets go of the left Shift key if the relay holds it; returns its code to press it again.
  std::optional<uint16_t> liftLatchedShift();

  Connection& connection_;
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_KEYS_H_
