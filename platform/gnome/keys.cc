#include "platform/gnome/keys.h"

#include <optional>

#include "platform/key_positions.h"

namespace input_relay::gnome {

void Keys::send(uint32_t code, Press state) {
  held_.set(code, state);
  session_.keycode(code, state);
}

void Keys::holdModifiers(CGEventFlags flags) {
  holdModifierKeys(flags, held_, [this](uint32_t code, Press state) { send(code, state); });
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
  auto letGo = [this](uint32_t code) { session_.keycode(code, Press::released); };
  held_.letGoOfAll(letGo, letGo);
}

}  // namespace input_relay::gnome
