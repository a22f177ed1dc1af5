// The relay on the recording platform: the same protocol on standard input and output, and every
// event it posts written as one JSON line to a journal instead of reaching any input system.
#include <cstdio>
#include <string>
#include <vector>

#include "channel/relay.h"
#include "trace/journal.h"
#include "trace/options.h"

namespace input_relay {

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parseTraceOptions(args);
  if (auto* complaint = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "input-relay-trace: %s\n", complaint->c_str());
    return 2;
  }
  TraceOptions& options = std::get<TraceOptions>(parsed);
  if (options.info != InfoRequest::none) {
    answerInfo(options.info, "input-relay-trace", kTraceHelp, stdout);
    return 0;
  }

  FILE* journal = stderr;
  binaryOutput(stderr);
  if (options.journalPath) {
    journal = std::fopen(options.journalPath->c_str(), "wb");
    if (journal == nullptr) {
      std::fprintf(stderr, "input-relay-trace: cannot write %s\n", options.journalPath->c_str());
      return 2;
    }
    std::setvbuf(journal, nullptr, _IOLBF, 0);
  }
  recording::configure(std::move(options.settings), [journal](const EmulatedEvent& event) {
    std::string line = journalLine(event);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), journal);
  });
  int status = runRelay(input_relay::standardInput(), stdout);
  if (journal != stderr) std::fclose(journal);
  return status;
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
