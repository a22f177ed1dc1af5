#include "platform/kde/keys.h"

#include <algorithm>
#include <optional>

#include "platform/linux/key_positions.h"
#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// The values of the protocol's key and button states, as wl_keyboard and wl_pointer have them.
constexpr uint32_t kReleased = 0;
constexpr uint32_t kPressed = 1;

}  // namespace

void FakeKeys::keycode(uint32_t code, Press state) const {
  org_kde_kwin_fake_input_keyboard_key(connection.fakeInput(), code,
                                       state == Press::pressed ? kPressed : kReleased);
}

void FakeKeyboard::key(const EmulatedEvent& event) {
  std::optional<uint16_t> code = evdevCodeAt(event.key);
  if (!code) return;
  if (event.type == kCGEventFlagsChanged) {
    // The modifier keys match the event's flags already; an up lets go of the key at that position
    // if the relay holds it. Keys another client of the fake input held are its device's, which
    // KWin removes with it.
    if (!event.keyDown && held(*code)) send(*code, Press::released);
    return;
  }
  send(*code, event.keyDown ? Press::pressed : Press::released);
}

// Shift latched by the relay is held on the left key, which the keymap may not know as its own
// Shift key: every left Shift held is let go of for a stroke without Shift.
std::optional<uint16_t> FakeKeyboard::liftLatchedShift() {
  std::optional<uint16_t> latchedShift = evdevCodeAt(kLeftShiftMacCode);
  if (!latchedShift || !held(*latchedShift)) return std::nullopt;
  send(*latchedShift, Press::released);
  return latchedShift;
}

void FakeKeyboard::type(const Keystroke& stroke, std::optional<uint32_t> shiftKey) {
  bool strokeShifts = shiftKey && std::find(stroke.modifiers.begin(), stroke.modifiers.end(),
                                            *shiftKey) != stroke.modifiers.end();
  std::optional<uint16_t> lifted = strokeShifts ? std::nullopt : liftLatchedShift();
  std::vector<uint32_t> pressed;
  for (uint32_t modifier : stroke.modifiers) {
    if (held(modifier)) continue;
    send(modifier, Press::pressed);
    pressed.push_back(modifier);
  }
  send(stroke.code, Press::pressed);
  send(stroke.code, Press::released);
  for (auto modifier = pressed.rbegin(); modifier != pressed.rend(); ++modifier) {
    send(*modifier, Press::released);
  }
  if (lifted) send(*lifted, Press::pressed);
}

void FakeKeyboard::typeKeysym(uint32_t keysym) {
  std::optional<uint16_t> lifted = liftLatchedShift();
  org_kde_kwin_fake_input_keyboard_keysym(connection_.fakeInput(), keysym, kPressed);
  org_kde_kwin_fake_input_keyboard_keysym(connection_.fakeInput(), keysym, kReleased);
  if (lifted) send(*lifted, Press::pressed);
}

void FakeKeyboard::tap(uint32_t code) {
  if (code >= HeldKeys::kCodes || held(code)) return;
  send(code, Press::pressed);
  send(code, Press::released);
}

}  // namespace input_relay::kde
