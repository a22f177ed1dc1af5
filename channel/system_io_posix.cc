#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "channel/stop_signals.h"
#include "channel/system_io.h"

namespace input_relay {

InputHandle standardInput() { return STDIN_FILENO; }

size_t readInput(InputHandle input, char* buffer, size_t size) {
  while (true) {
    ssize_t got = read(input, buffer, size);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    // The controlling process may hand over its pipe in non-blocking mode; a read that finds
    // nothing yet is then no end of the input, and the relay waits as a blocking read would.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitForInputOrStop(input)) continue;
    }
    return 0;
  }
}

void prepareReplies(FILE* out) { std::setvbuf(out, nullptr, _IOLBF, 0); }

void binaryOutput(FILE* /*out*/) {}

void ignoreLostReader() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace input_relay
