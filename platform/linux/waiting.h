// The backends' waits on their system's connection and on the clock, which a stop request
// (platform::requestStop) bounds: from the moment a wait first sees the stop, the backends have
// kLettingGoTime to finish the event in progress and let go of what they hold, and no wait lasts
// beyond it. A system that answers is let go of in time; one that does not is left as it is.
#ifndef INPUT_RELAY_PLATFORM_LINUX_WAITING_H_
#define INPUT_RELAY_PLATFORM_LINUX_WAITING_H_

#include <cstdint>
#include <optional>

namespace input_relay::backend {

// Seconds after a stop request in which the backends may still wait for their system.
inline constexpr double kLettingGoTime = 0.5;

enum class WaitResult : uint8_t {
  ready,     // the descriptor is ready
  timedOut,  // the deadline came first
  stopped,   // a stop was requested and the letting-go time is up
};

// Waits until `fd` is ready for `events` (poll's flags) or the monotonic time `deadline` (seconds,
// backend::monotonicSeconds; none: no limit) comes, and after a stop request no longer than the
// letting-go time. An error on the descriptor counts as ready: the call that follows reports it.
WaitResult waitFor(int fd, short events, std::optional<double> deadline);

// Sleeps until the monotonic time `deadline`, and after a stop request no longer than the
// letting-go time.
void pauseUntil(double deadline);

// When the letting-go time ends (monotonic seconds); none while no stop has been requested.
std::optional<double> lettingGoEnds();

}  // namespace input_relay::backend

#endif  // INPUT_RELAY_PLATFORM_LINUX_WAITING_H_
