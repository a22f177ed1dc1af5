// The stop request, kept for the relay's channel and for every backend that waits.
#include "platform/stop_request.h"

#include <atomic>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace input_relay::platform {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written by a signal handler");

#if !defined(_WIN32)
// The pipe that a stop makes readable: its write end, -1 until the first waiter asks for it.
std::atomic<int> notifierWriteEnd{-1};
int notifierReadEnd = -1;
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");
#endif

}  // namespace

void requestStop() {
  if (requested.exchange(true)) return;
#if !defined(_WIN32)
  int fd = notifierWriteEnd.load();
  if (fd >= 0) {
    int saved = errno;
    char byte = 0;
    // Nothing is ever read back: one byte keeps the read end readable for good.
    (void)write(fd, &byte, 1);
    errno = saved;
  }
#endif
}

bool stopRequested() { return requested.load(); }

int stopNotifier() {
#if defined(_WIN32)
  return -1;
#else
  if (notifierReadEnd >= 0) return notifierReadEnd;
  int ends[2];
  if (pipe(ends) != 0) return -1;
  for (int end : ends) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, O_NONBLOCK);
  }
  notifierReadEnd = ends[0];
  notifierWriteEnd.store(ends[1]);
  // A stop that came while the pipe was made found no write end.
  if (requested.load()) {
    char byte = 0;
    (void)write(ends[1], &byte, 1);
  }
  return notifierReadEnd;
#endif
}

}  // namespace input_relay::platform
