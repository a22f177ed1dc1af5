#include "platform/linux/waiting.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/own/linked_backend.h"
#include "platform/stop_request.h"

namespace input_relay::backend {

namespace {

// poll's timeout until `end`, rounded up so that a wait never ends just before its time.
int millisecondsUntil(double end) {
  double left = end - monotonicSeconds();
  if (left <= 0) return 0;
  return static_cast<int>(std::min(std::ceil(left * 1000), 1e9));
}

std::optional<double> earlier(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

std::optional<double> lettingGoEnds() {
  static std::optional<double> ends;
  if (!ends && platform::stopRequested()) ends = monotonicSeconds() + kLettingGoTime;
  return ends;
}

WaitResult waitFor(int fd, short events, std::optional<double> deadline) {
  while (true) {
    std::optional<double> stopAt = lettingGoEnds();
    std::optional<double> end = earlier(deadline, stopAt);
    int timeout = end ? millisecondsUntil(*end) : -1;
    // Once the stop is known the notifier stays readable: only the bounded wait on `fd` is left.
    int notifier = stopAt ? -1 : platform::stopNotifier();
    pollfd watched[2] = {{fd, events, 0}, {notifier, POLLIN, 0}};
    int got = poll(watched, notifier >= 0 ? 2 : 1, timeout);
    if (got < 0 && errno != EINTR) return WaitResult::ready;
    if (watched[0].revents != 0) return WaitResult::ready;
    if (got == 0) {
      if (stopAt && (!deadline || *stopAt <= *deadline)) return WaitResult::stopped;
      return WaitResult::timedOut;
    }
  }
}

void pauseUntil(double deadline) {
  while (true) {
    std::optional<double> stopAt = lettingGoEnds();
    int timeout = millisecondsUntil(stopAt ? std::min(deadline, *stopAt) : deadline);
    if (timeout == 0) return;
    int notifier = stopAt ? -1 : platform::stopNotifier();
    pollfd watched{notifier, POLLIN, 0};
    poll(&watched, notifier >= 0 ? 1 : 0, timeout);
  }
}

}  // namespace input_relay::backend
