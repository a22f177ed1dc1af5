#include "channel/relay.h"

#include <optional>
#include <string>
#include <string_view>

#include "channel/interpreter.h"
#include "channel/line_reader.h"
#include "channel/stop_signals.h"
#include "channel/utf8.h"

namespace input_relay {

namespace {

// `echo`, when given, follows the text made valid UTF-8: echoed tokens may hold bytes that are no
// UTF-8, and a reply line is always valid UTF-8.
void writeReply(FILE* out, std::string_view text, std::optional<std::string_view> echo = {}) {
  std::fwrite(text.data(), 1, text.size(), out);
  if (echo) writeValidUtf8(out, *echo);
  std::fputc('\n', out);
  // Where the C runtime has no line buffering, this hands the reply on; elsewhere the line feed
  // has done so already.
  std::fflush(out);
  // A controlling process that stopped reading must not silence the replies for good, should it
  // read again; nor may a failed write end the relay.
  std::clearerr(out);
}

}  // namespace

InputState startUpQuietly() {
  InputState state;
  state.source = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
  if (CGEventRef event = CGEventCreate(nullptr)) {
    CGPoint location = CGEventGetLocation(event);
    state.position = DisplayPoint{location.x, location.y};
    CFRelease(event);
  }
  state.doubleClickInterval = platform::doubleClickInterval();
  return state;
}

InputState startUp(FILE* out) {
  prepareReplies(out);
  InputState state = startUpQuietly();
  // The key tables are constant data, complete before the process runs.
  writeReply(out, "ready");
  if (!AXIsProcessTrusted()) writeReply(out, "err not-trusted");
  return state;
}

int runRelay(InputHandle in, FILE* out) {
  ignoreLostReader();
  InputState state = startUp(out);
  // Events that the system gathers go out before the relay waits for input, and before it answers.
  LineReader reader(in, platform::flushEvents);
  // A read error ends input just as its end does. A stop signal ends it too, and drops the lines
  // read but not yet executed; a line that it cuts short gets no reply.
  while (std::optional<Line> next = reader.next()) {
    if (platform::stopRequested()) break;
    if (next->kind == LineKind::tooLong) {
      platform::flushEvents();
      writeReply(out, "err line too long");
      continue;
    }
    std::string_view line = next->text;
    if (line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (line.empty()) continue;
    OperationResult result = execute(line, state);
    if (platform::stopRequested()) break;
    if (!result.ok()) {
      platform::flushEvents();
      writeReply(out, "err ", *result.error);
    }
  }
  platform::unplug();
  return 0;
}

}  // namespace input_relay
