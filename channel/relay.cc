#include "channel/relay.h"

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "channel/interpreter.h"
#include "channel/utf8.h"

namespace {

void writeReply(FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  // A controlling process that stopped reading must not silence the replies for good, should it
  // read again; nor may a failed write end the relay.
  std::clearerr(out);
}

// Standard input may come non-blocking from the controlling process; a read then finds nothing yet
// where a blocking one would wait, and that is not the end of the input.
bool wouldBlock(FILE* in) {
  return std::ferror(in) != 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void awaitInput(FILE* in) {
  std::clearerr(in);
  pollfd descriptor{fileno(in), POLLIN, 0};
  while (poll(&descriptor, 1, -1) < 0 && errno == EINTR) {
  }
}

void executeLine(std::string_view line, InputState& state, FILE* out) {
  if (line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  if (line.empty()) return;
  OperationResult result = execute(line, state);
  // Echoed tokens may hold bytes that are no UTF-8; a reply line is always valid UTF-8.
  if (!result.ok()) writeReply(out, "err " + validUtf8(*result.error));
}

}  // namespace

InputState startUp(FILE* out) {
  std::setvbuf(out, nullptr, _IOLBF, 0);
  InputState state;
  state.source = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
  if (CGEventRef event = CGEventCreate(nullptr)) {
    CGPoint location = CGEventGetLocation(event);
    state.position = DisplayPoint{location.x, location.y};
    CFRelease(event);
  }
  state.doubleClickInterval = platform::doubleClickInterval();
  // The key tables are constant data, complete before the process runs.
  writeReply(out, "ready");
  if (!AXIsProcessTrusted()) writeReply(out, "err not-trusted");
  return state;
}

int runRelay(FILE* in, FILE* out) {
  // Replies to a reader that has gone away are lost, not fatal.
  std::signal(SIGPIPE, SIG_IGN);
  InputState state = startUp(out);
  char* buffer = nullptr;
  size_t capacity = 0;
  std::string start;  // the part of a line read before the rest had come
  while (true) {
    errno = 0;
    ssize_t length = getline(&buffer, &capacity, in);
    if (length < 0 && wouldBlock(in)) {
      awaitInput(in);
      continue;
    }
    // A read error ends input just as its end does.
    if (length <= 0) break;
    std::string_view line(buffer, static_cast<size_t>(length));
    // getline hands over what it has when a read fails, which is no whole line yet.
    if (line.back() != '\n' && wouldBlock(in)) {
      start.append(line);
      awaitInput(in);
      continue;
    }
    if (!start.empty()) {
      start.append(line);
      line = start;
    }
    executeLine(line, state, out);
    start.clear();
  }
  if (!start.empty()) executeLine(start, state, out);
  std::free(buffer);
  return 0;
}
