// Time as the Wayland clients need it: for the protocols' timestamps and for their own waits.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CLOCK_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <thread>

namespace input_relay::wayland_client {

// Seconds on the monotonic clock.
inline double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The protocols' timestamps: milliseconds, wrapping, on a clock of the client's choosing that all
// requests of one device share.
inline uint32_t timestamp() {
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds() * 1000));
}

inline void waitUntil(double when) {
  double wait = when - seconds();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace input_relay::wayland_client

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CLOCK_H_
