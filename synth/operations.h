// The five input operations. Each takes arguments the interpreter has already read and checked,
// updates the state first and builds its events second, and returns the command's outcome.
#ifndef INPUT_RELAY_SYNTH_OPERATIONS_H_
#define INPUT_RELAY_SYNTH_OPERATIONS_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "synth/input_state.h"

namespace input_relay {

OperationResult move(InputState& state, DisplayPoint target);
OperationResult press(InputState& state, Direction direction, std::string_view button);
OperationResult wheel(InputState& state, int64_t first, int64_t second);
OperationResult key(InputState& state, Direction direction, int64_t code);
OperationResult type(InputState& state, std::span<const uint16_t> units);

}  // namespace input_relay

#endif  // INPUT_RELAY_SYNTH_OPERATIONS_H_
