// Shared by the tests: a relay driven in-process on the recording platform, and the relay's
// binaries run as a controlling process would run them.
#ifndef INPUT_RELAY_TESTS_TEST_SUPPORT_H_
#define INPUT_RELAY_TESTS_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/recording/recording.h"
#include "synth/input_state.h"

namespace input_relay {

class RelayTest : public ::testing::Test {
 protected:
  // Starts the relay afresh on the recording platform.
  void startRelay(recording::Settings settings = {});

  // Executes one line; the error text, or "" on success.
  std::string run(std::string_view line);

  // The journal lines of the events posted since start-up (or since the last call).
  std::vector<std::string> takeJournal();

  InputState state;
};

struct ProcessResult {
  std::string out;
  std::string err;
  std::vector<std::string> journal;
  int status = -1;
};

// Runs `binary` with `args`, `input` as its standard input; with `journal`, the trace tool also
// gets a --journal file whose lines come back.
ProcessResult runProcess(const std::string& binary, std::vector<std::string> args,
                         const std::string& input, bool journal = true);

ProcessResult runTrace(const std::string& input, std::vector<std::string> args = {});

std::vector<std::string> lines(const std::string& text);

#ifndef _WIN32
// A pipe whose ends are closed on exec; false if none could be made. (pipe2 is Linux's alone.)
bool openPipe(int (&ends)[2]);
#endif

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_TEST_SUPPORT_H_
