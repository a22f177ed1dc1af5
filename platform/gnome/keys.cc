#include "platform/gnome/keys.h"

#include <optional>

#include "platform/key_positions.h"

namespace input_relay::gnome {

namespace {

struct ModifierKey {
  CGEventFlags flag;
  CGKeyCode macCode;  // the left key's virtual key code, as the relay's key table has it
};

constexpr std::array<ModifierKey, 4> kModifierKeys = {{
    {kCGEventFlagMaskShift, 0x38},
    {kCGEventFlagMaskControl, 0x3B},
    {kCGEventFlagMaskAlternate, 0x3A},
    {kCGEventFlagMaskCommand, 0x37},
}};

}  // namespace

void Keys::send(uint32_t code, Press state) {
  if (code < kCodes) held_.set(code, state == Press::pressed);
  session_.keycode(code, state);
}

void Keys::holdModifiers(CGEventFlags flags) {
  for (size_t i = 0; i < kModifierKeys.size(); ++i) {
    bool wanted = (flags & kModifierKeys[i].flag) != 0;
    if (wanted == heldModifiers_[i]) continue;
    std::optional<uint16_t> code = evdevCodeAt(kModifierKeys[i].macCode);
    if (!code) continue;
    send(*code, wanted ? Press::pressed : Press::released);
    heldModifiers_[i] = wanted;
  }
}

void Keys::key(const EmulatedEvent& event) {
  // A modifier's flags-changed event is in the flags already, which holdModifiers followed; mutter
  // keeps the keys of each session apart, so no other relay's modifier is left to let go.
  if (event.type == kCGEventFlagsChanged) return;
  std::optional<uint16_t> code = evdevCodeAt(event.key);
  if (!code) return;
  send(*code, event.keyDown ? Press::pressed : Press::released);
}

void Keys::releaseAll() {
  for (size_t code = 0; code < kCodes; ++code) {
    if (held_.test(code)) send(static_cast<uint32_t>(code), Press::released);
  }
  heldModifiers_.fill(false);
}

}  // namespace input_relay::gnome
