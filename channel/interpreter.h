// The command language: a line of tokens separated by spaces, the first naming one of five
// commands. Arguments are read and checked here; only a line that passes every check reaches an
// input operation, so a malformed line changes nothing.
#ifndef INPUT_RELAY_CHANNEL_INTERPRETER_H_
#define INPUT_RELAY_CHANNEL_INTERPRETER_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "synth/input_state.h"

namespace input_relay {

// Cut at the space character only; runs of spaces yield no empty tokens. Only the first `limit`
// tokens are cut.
std::vector<std::string_view> tokenize(std::string_view line, size_t limit = SIZE_MAX);
// The same into `tokens`, which is cleared first and keeps its storage for the next line.
void tokenize(std::string_view line, std::vector<std::string_view>& tokens,
              size_t limit = SIZE_MAX);

// The token at `position` as a 64-bit float in plain decimal notation (sign, digits with at most
// one full stop, optional exponent); none past the end, for any other text, or on overflow.
std::optional<double> number(const std::vector<std::string_view>& tokens, int64_t position);

std::optional<int64_t> readInt64(std::string_view token);
std::optional<uint16_t> readUint16(std::string_view token);

OperationResult execute(std::string_view line, InputState& state);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_INTERPRETER_H_
