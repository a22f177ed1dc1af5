// The interpreter and the input operations, line by line: each input is a command stream run on a
// fresh state, every line checked as it is executed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "channel/relay.h"
#include "fuzz/fuzz_support.h"

namespace input_relay {

int fuzzOne(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  recording::Settings settings = settingsFor(inputHash(input));
  recording::configure(settings);
  static char replies[64];
  FILE* startUpReplies = fmemopen(replies, sizeof replies, "w");
  InputState state = startUp(startUpReplies);
  std::fclose(startUpReplies);

  // Lines go to execute as they are, carriage returns and all; the loop's own handling of line
  // ends is the other target's concern.
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    executeChecked(line, state, settings);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return 0;
}

}  // namespace input_relay

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return input_relay::fuzzOne(data, size);
}
