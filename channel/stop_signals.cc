#include "channel/stop_signals.h"

#include <csignal>
#include <cstdlib>

#include "platform/event_services.h"

#if !defined(_WIN32)
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace input_relay {

namespace {

volatile std::sig_atomic_t requested = 0;

#if !defined(_WIN32)
bool caught = false;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// From the first stop signal to the end whatever the relay is doing. A call into a library that
// waits for a display that does not answer (Xlib's flush into a full socket, say) cannot be cut
// short from outside; this bound needs no cooperation of it.
constexpr unsigned kLastResortSeconds = 1;

void onStopSignal(int signal) {
  if (requested != 0) return;
  int saved = errno;
  requested = signal;
  platform::requestStop();
  alarm(kLastResortSeconds);
  errno = saved;
}

void onLastResort(int /*signal*/) { endBySignal(requested); }
#endif

}  // namespace

void catchStopSignals() {
#if !defined(_WIN32)
  // Not restarted: a reply that a full pipe holds up is given up at the signal. The relay's own
  // waits learn of the stop from its notifier, and the libraries' waits retry when interrupted.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  action.sa_handler = onLastResort;
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = onStopSignal;
  // Made now, so that the handler only ever writes to it.
  platform::stopNotifier();
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  caught = true;
#endif
}

int stopSignal() { return requested; }

bool waitForInputOrStop(InputHandle input) {
#if defined(_WIN32)
  (void)input;
  return requested == 0;
#else
  if (input < 0) return requested == 0;
  pollfd watched[2] = {{input, POLLIN, 0}, {caught ? platform::stopNotifier() : -1, POLLIN, 0}};
  while (requested == 0) {
    // An input that is always readable (a file, /dev/zero) gets here between its reads too.
    if (poll(watched, 2, -1) >= 0 || errno != EINTR) return requested == 0;
  }
  return false;
#endif
}

void endBySignal(int signal) {
  std::signal(signal, SIG_DFL);
#if !defined(_WIN32)
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
  std::raise(signal);
  // Only a signal whose default is to be ignored comes back here.
  std::_Exit(128 + signal);
}

}  // namespace input_relay
