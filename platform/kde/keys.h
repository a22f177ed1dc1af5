// The relay's keys on KWin: keys by position (evdev codes), the latched modifiers held as their
// keys around the events that carry them, and every key it holds let go of at the end.
#ifndef INPUT_RELAY_PLATFORM_KDE_KEYS_H_
#define INPUT_RELAY_PLATFORM_KDE_KEYS_H_

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/emulated_event.h"
#include "platform/kde/connection.h"
#include "platform/kde/text.h"

namespace input_relay::kde {

enum class KeyState : uint8_t { released, pressed };

class FakeKeyboard {
 public:
  explicit FakeKeyboard(Connection& connection) : connection_(connection) {}

  // Holds the modifier keys down that `flags` have, and lets go of the others the relay holds.
  void holdModifiers(CGEventFlags flags);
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
  // Lets go of every key the relay holds.
  void releaseAll();

 private:
  void send(uint32_t code, KeyState state);
  // Lets go of the left Shift key if the relay holds it; returns its code to press it again.
  std::optional<uint16_t> liftLatchedShift();

  Connection& connection_;
  // The evdev codes of the keys the relay holds down, modifiers included.
  std::bitset<768> held_;
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_KEYS_H_
