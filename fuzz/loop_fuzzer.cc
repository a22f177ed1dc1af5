// The whole relay: the input as its standard input, its replies and posted events compared with
// those of the same lines executed one by one, framed as the command language frames them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "channel/relay.h"
#include "channel/utf8.h"
#include "fuzz/fuzz_support.h"
#include "tests/reply_check.h"
#include "trace/journal.h"

namespace input_relay {

namespace {

std::vector<std::string> journal() {
  std::vector<std::string> lines;
  for (const EmulatedEvent& event : recording::posted()) lines.push_back(journalLine(event));
  return lines;
}

// Standard output that refuses some writes, as a pipe without reader or a full disk does; what it
// takes is kept.
struct RefusingOutput {
  uint64_t pattern;  // bit i set: write i % 64 is refused
  uint64_t writes = 0;
  std::string taken;
};

ssize_t refusingWrite(void* cookie, const char* data, size_t size) {
  auto* output = static_cast<RefusingOutput*>(cookie);
  if (((output->pattern >> (output->writes++ % 64)) & 1) != 0) return -1;
  output->taken.append(data, size);
  return static_cast<ssize_t>(size);
}

// The replies of the input's lines, executed one at a time on a fresh state: a line ends at a line
// feed, which takes a carriage return right before it along; a last line needs no line feed.
std::string expectedReplies(std::string_view input, const recording::Settings& settings) {
  static char startUpReplies[64];
  FILE* scratch = fmemopen(startUpReplies, sizeof startUpReplies, "w");
  InputState state = startUp(scratch);
  std::fclose(scratch);
  std::string replies = settings.trusted ? "ready\n" : "ready\nerr not-trusted\n";
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.empty()) continue;
    if (std::optional<std::string> error = executeChecked(line, state, settings)) {
      std::string echo = validUtf8(*error);
      if (isValidUtf8(*error) && echo != *error)
        finding("valid text changed on its way out", *error);
      replies += "err " + echo + "\n";
    }
  }
  return replies;
}

void checkReplyLines(std::string_view replies) {
  if (!replies.empty() && !replies.ends_with('\n')) finding("a reply without its line feed");
  while (!replies.empty()) {
    std::string_view line = replies.substr(0, replies.find('\n'));
    replies.remove_prefix(line.size() + 1);
    if (!isKnownReply(line)) finding("an unknown reply", line);
    if (!isValidUtf8(line)) finding("a reply that is no UTF-8", line);
  }
}

}  // namespace

int fuzzOne(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  uint64_t hash = inputHash(input);
  recording::Settings settings = settingsFor(hash);
  bool refusing = ((hash >> 14) & 0x3) == 0;

  recording::configure(settings);
  // The relay reads a descriptor: an anonymous file in memory holds the input.
  int in = memfd_create("input", 0);
  if (in < 0 || (size > 0 && write(in, data, size) != static_cast<ssize_t>(size)) ||
      lseek(in, 0, SEEK_SET) != 0) {
    finding("no input for the relay");
  }
  char* written = nullptr;
  size_t writtenSize = 0;
  RefusingOutput refused{hash * 0x9E3779B97F4A7C15ULL, 0, {}};
  FILE* out = refusing ? fopencookie(&refused, "w", {nullptr, refusingWrite, nullptr, nullptr})
                       : open_memstream(&written, &writtenSize);
  if (out == nullptr) finding("no stream for the relay");
  int status = runRelay(in, out);
  close(in);
  std::fclose(out);
  std::string replies = refusing ? refused.taken : std::string(written, writtenSize);
  std::free(written);
  if (status != 0) finding("an exit status other than 0");
  std::vector<std::string> events = journal();

  recording::configure(settings);
  std::string expected = expectedReplies(input, settings);
  if (events != journal()) finding("posted events other than those of the lines one by one");
  if (refusing) return 0;
  checkReplyLines(replies);
  if (replies != expected) {
    finding("replies other than those of the lines one by one",
            "got:\n" + replies + "expected:\n" + expected);
  }
  return 0;
}

}  // namespace input_relay

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return input_relay::fuzzOne(data, size);
}
