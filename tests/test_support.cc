/*
 * Drives the relay in-process: startRelay configures the platform and builds the state, run
 * changes that state line by line, and takeJournal formats what was posted.
 */
#include "tests/test_support.h"

#include <cstdio>
#include <sstream>

#include "channel/interpreter.h"
#include "channel/relay.h"
#include "trace/journal.h"

namespace input_relay {

void RelayTest::startRelay(recording::Settings settings) {
  recording::configure(std::move(settings));
  // Start-up gets a throwaway file, gone once closed.
  FILE* sink = std::tmpfile();
  state = startUp(sink);
  std::fclose(sink);
}

std::string RelayTest::run(std::string_view line) {
  OperationResult result = execute(line, state);
  return result.ok() ? "" : *result.error;
}

std::vector<std::string> RelayTest::takeJournal() {
  std::vector<std::string> journal;
  for (const EmulatedEvent& event : recording::posted()) journal.push_back(journalLine(event));
  // Configuring anew empties the record, so the next call starts from there.
  recording::configure({}, nullptr);
  return journal;
}

std::vector<std::string> lines(const std::string& text) {
  // A final newline adds no empty line.
  std::vector<std::string> result;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) result.push_back(line);
  return result;
}

ProcessResult runTrace(const std::string& input, std::vector<std::string> args) {
  return runProcess(TRACE_BINARY, std::move(args), input);
}

}  // namespace input_relay
