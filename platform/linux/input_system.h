// The input systems that a Linux relay can post to, of which it chooses one at start-up, before it
// says "ready": a Wayland compositor with the virtual pointer and keyboard, else KWin's fake input,
// else mutter's remote desktop on the session bus, else an X server with XTest, else none, and
// then every event is dropped and the relay answers not-trusted. The contract each Linux backend
// implements, and the choice (backend_choice.cc) that answers the linked backend's calls with it.
#ifndef INPUT_RELAY_PLATFORM_LINUX_INPUT_SYSTEM_H_
#define INPUT_RELAY_PLATFORM_LINUX_INPUT_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/own/linked_backend.h"
#include "platform/reachability.h"

namespace input_relay::backend {

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // Where the pointer is; none when the system does not tell.
  virtual std::optional<CGPoint> pointerLocation() = 0;
  // False once the system is gone: nothing can be made for it any more.
  virtual bool canMakeEvent() = 0;
  virtual void deliver(const EmulatedEvent& event) = 0;
  // The relay is about to wait for input or to answer: nothing delivered may wait any longer.
  virtual void flush() {}
  // The first character of the text that this system cannot type (backend::firstUntypable); a
  // question, which changes nothing.
  virtual std::optional<char32_t> firstUntypable(std::span<const uint16_t> /*units*/) {
    return std::nullopt;
  }
  // Which text it types (what --check tells).
  virtual TextReach textReach() { return {}; }
  // Makes the system ready for the text events about to be delivered (backend::prepareText).
  virtual std::optional<char32_t> prepareText(std::span<const uint16_t> /*units*/) {
    return std::nullopt;
  }
  // The relay ends (backend::unplug): what was delivered must have reached the system.
  virtual void unplug() { flush(); }
};

// Each opens its system, or gives none when it is not at hand and says in `why` what stopped it.
// Only the systems built in are made known to the choice (INPUT_RELAY_WITH_WAYLAND,
// INPUT_RELAY_WITH_KDE, INPUT_RELAY_WITH_GNOME, INPUT_RELAY_WITH_X11).
std::unique_ptr<InputSystem> openWayland(Unreachable& why);
std::unique_ptr<InputSystem> openKde(Unreachable& why);
std::unique_ptr<InputSystem> openGnome(Unreachable& why);
std::unique_ptr<InputSystem> openX11(Unreachable& why);

// Whether systems are opened only to be looked at (--check): nothing may be posted to them.
bool lookingOnly();

}  // namespace input_relay::backend

#endif  // INPUT_RELAY_PLATFORM_LINUX_INPUT_SYSTEM_H_
