// For the wlroots connection: how fast the virtual keyboard's and pointer's requests may go to the
// compositor.
//
// A compositor passes each key, modifier state and motion on to the focused client at once and
// keeps what the client has not read yet in a buffer of a fixed size (libwayland's, 4 KiB beyond
// the socket's); when that fills, it disconnects the client. On sway, under load, a foot just
// started fell behind for a moment while a 2,000-character text came at full speed, and was
// disconnected with most of the text lost. No person or keyboard sends so fast: beyond a burst,
// requests go at a steady rate that leaves a client such a moment to catch up.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_PACE_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_PACE_H_

#include <algorithm>
#include <cstddef>

namespace input_relay::wayland_client {

class RequestPace {
 public:
  // Requests that go at once after a quiet moment, and the steady rate (per second) beyond them.
  static constexpr double kBurst = 1000;
  static constexpr double kPerSecond = 20000;

  // The monotonic time (seconds) from which `count` more requests may go: `now` or later.
  double readyAt(size_t count, double now) {
    allowance_ = std::min(kBurst, allowance_ + (now - at_) * kPerSecond);
    at_ = now;
    double wanted = static_cast<double>(count);
    if (allowance_ >= wanted) return now;
    return now + (wanted - allowance_) / kPerSecond;
  }

  // Counts `count` requests as sent.
  void spend(size_t count) { allowance_ -= static_cast<double>(count); }

 private:
  double allowance_ = kBurst;
  double at_ = -1e9;
};

}  // namespace input_relay::wayland_client

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_PACE_H_
