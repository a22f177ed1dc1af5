// Time as the Wayland clients need it: for the protocols' timestamps and for their own waits.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CLOCK_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CLOCK_H_

#include <cstdint>

#include "platform/linux/waiting.h"
#include "platform/own/linked_backend.h"

namespace input_relay::wayland_client {

// The protocols' timestamps: milliseconds, wrapping, on a clock of the client's choosing that all
// requests of one device share.
inline uint32_t timestamp() {
  return static_cast<uint32_t>(static_cast<uint64_t>(backend::monotonicSeconds() * 1000));
}

// Cut short by a stop request (platform/linux/waiting.h).
inline void waitUntil(double when) { backend::pauseUntil(when); }

}  // namespace input_relay::wayland_client

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CLOCK_H_
