#include "platform/kde/keys.h"

#include <algorithm>
#include <optional>

#include "platform/key_positions.h"
#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// The keys the latched modifiers are held with: the left ones, by their macOS positions.
struct ModifierKey {
  CGEventFlags flag;
  CGKeyCode macCode;
};
constexpr std::array<ModifierKey, 4> kModifierKeys = {{
    {kCGEventFlagMaskShift, 0x38},
    {kCGEventFlagMaskControl, 0x3B},
    {kCGEventFlagMaskAlternate, 0x3A},
    {kCGEventFlagMaskCommand, 0x37},
}};

// The values of the protocol's key and button states, as wl_keyboard and wl_pointer have them.
constexpr uint32_t kReleased = 0;
constexpr uint32_t kPressed = 1;

}  // namespace

void FakeKeyboard::send(uint32_t code, KeyState state) {
  if (code >= held_.size()) return;
  held_.set(code, state == KeyState::pressed);
  org_kde_kwin_fake_input_keyboard_key(connection_.fakeInput(), code,
                                       state == KeyState::pressed ? kPressed : kReleased);
}

void FakeKeyboard::holdModifiers(CGEventFlags flags) {
  for (const ModifierKey& modifier : kModifierKeys) {
    std::optional<uint16_t> code = evdevCodeAt(modifier.macCode);
    if (!code) continue;
    bool wanted = (flags & modifier.flag) != 0;
    if (wanted != held_.test(*code)) send(*code, wanted ? KeyState::pressed : KeyState::released);
  }
}

void FakeKeyboard::key(const EmulatedEvent& event) {
  std::optional<uint16_t> code = evdevCodeAt(event.key);
  if (!code) return;
  if (event.type == kCGEventFlagsChanged) {
    // The modifier keys match the event's flags already; an up lets go of the key at that position
    // if the relay holds it. Keys another client of the fake input held are its device's, which
    // KWin removes with it.
    if (!event.keyDown && held_.test(*code)) send(*code, KeyState::released);
    return;
  }
  send(*code, event.keyDown ? KeyState::pressed : KeyState::released);
}

// Shift latched by the relay is held on the left key, which the keymap may not know as its own
// Shift key: every left Shift held is let go of for a stroke without Shift.
std::optional<uint16_t> FakeKeyboard::liftLatchedShift() {
  std::optional<uint16_t> latchedShift = evdevCodeAt(kModifierKeys[0].macCode);
  if (!latchedShift || !held_.test(*latchedShift)) return std::nullopt;
  send(*latchedShift, KeyState::released);
  return latchedShift;
}

void FakeKeyboard::type(const Keystroke& stroke, std::optional<uint32_t> shiftKey) {
  bool strokeShifts = shiftKey && std::find(stroke.modifiers.begin(), stroke.modifiers.end(),
                                            *shiftKey) != stroke.modifiers.end();
  std::optional<uint16_t> lifted = strokeShifts ? std::nullopt : liftLatchedShift();
  std::vector<uint32_t> pressed;
  for (uint32_t modifier : stroke.modifiers) {
    if (modifier < held_.size() && held_.test(modifier)) continue;
    send(modifier, KeyState::pressed);
    pressed.push_back(modifier);
  }
  send(stroke.code, KeyState::pressed);
  send(stroke.code, KeyState::released);
  for (auto modifier = pressed.rbegin(); modifier != pressed.rend(); ++modifier) {
    send(*modifier, KeyState::released);
  }
  if (lifted) send(*lifted, KeyState::pressed);
}

void FakeKeyboard::typeKeysym(uint32_t keysym) {
  std::optional<uint16_t> lifted = liftLatchedShift();
  org_kde_kwin_fake_input_keyboard_keysym(connection_.fakeInput(), keysym, kPressed);
  org_kde_kwin_fake_input_keyboard_keysym(connection_.fakeInput(), keysym, kReleased);
  if (lifted) send(*lifted, KeyState::pressed);
}

void FakeKeyboard::tap(uint32_t code) {
  if (code >= held_.size() || held_.test(code)) return;
  send(code, KeyState::pressed);
  send(code, KeyState::released);
}

void FakeKeyboard::releaseAll() {
  for (uint32_t code = 0; code < held_.size(); ++code) {
    if (held_.test(code)) send(code, KeyState::released);
  }
}

}  // namespace input_relay::kde
