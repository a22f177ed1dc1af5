#include "channel/stop_signals.h"

#include <csignal>
#include <cstdlib>

#if !defined(_WIN32)
#include <sys/select.h>

#include <cerrno>
#endif

namespace input_relay {

namespace {

volatile std::sig_atomic_t requested = 0;

#if !defined(_WIN32)
bool caught = false;

void onStopSignal(int signal) { requested = signal; }

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}
#endif

}  // namespace

void catchStopSignals() {
#if defined(_WIN32)
  // A console read is not interrupted by a handled Control-C: until it is, the default, which ends
  // the process at once, stays.
#else
  // Held back first, so that none is handled before the wait that lets it through.
  sigset_t set = stopSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  caught = true;
#endif
}

int stopSignal() {
#if !defined(_WIN32)
  // A signal that came as the input ended was held back, since the wait found the input readable.
  if (requested == 0 && caught) {
    sigset_t pending;
    sigpending(&pending);
    for (int signal : kStopSignals) {
      if (sigismember(&pending, signal) == 1) return signal;
    }
  }
#endif
  return requested;
}

bool waitForInputOrStop(InputHandle input) {
#if defined(_WIN32)
  (void)input;
  return requested == 0;
#else
  int fd = input;
  if (!caught || fd < 0 || fd >= FD_SETSIZE) return requested == 0;
  // The signals get through only inside pselect, which lets them in and waits in one step.
  sigset_t open;
  sigprocmask(SIG_SETMASK, nullptr, &open);
  for (int signal : kStopSignals) sigdelset(&open, signal);
  while (requested == 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &open) >= 0) return true;
    // A descriptor pselect cannot watch is left to the read, which reports it.
    if (errno != EINTR) return true;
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
