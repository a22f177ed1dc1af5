// What the fuzz targets share: the platform settings an input runs with, and the checks of what
// one executed line may do to the state, the posted events and the reply.
#ifndef INPUT_RELAY_FUZZ_FUZZ_SUPPORT_H_
#define INPUT_RELAY_FUZZ_FUZZ_SUPPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recording/recording.h"
#include "synth/input_state.h"

namespace input_relay {

// Ends the run with a message; libFuzzer reports the input that led here.
[[noreturn]] void finding(std::string_view what, std::string_view detail = {});

// A hash of the whole input, from which everything else about its run is picked, so that a file of
// the corpus stays a plain command stream and the same input always runs the same way.
uint64_t inputHash(std::string_view input);

// The recording platform as the input's hash picks it: now and then untrusted, without a source,
// without a pointer, or with one event creation failing.
recording::Settings settingsFor(uint64_t hash);

// Cut at spaces, as the command language cuts; written apart from the relay's own tokenizer.
std::vector<std::string_view> spaceSeparated(std::string_view line);

// Executes one line on `state` and checks the outcome: an error text that fits the line; after an
// error other than a failed creation, nothing posted and the state unchanged; the state's
// invariants; the posted events' flags. Returns the error text.
std::optional<std::string> executeChecked(std::string_view line, InputState& state,
                                          const recording::Settings& settings);

}  // namespace input_relay

#endif  // INPUT_RELAY_FUZZ_FUZZ_SUPPORT_H_
