// Start-up and the command loop: the only code that writes to the relay's standard output.
#ifndef INPUT_RELAY_CHANNEL_RELAY_H_
#define INPUT_RELAY_CHANNEL_RELAY_H_

#include <cstdio>

#include "channel/system_io.h"
#include "synth/input_state.h"

namespace input_relay {

// Prepares `out`, fills the state, announces "ready" and reports a missing permission.
InputState startUp(FILE* out);

// Fills the state as startUp does, and announces nothing (the actions of the command line).
InputState startUpQuietly();

// Starts up, then executes every line read from `in` until it ends or a stop is requested
// (channel/stop_signals.h), and unplugs the platform's devices. Returns the process's exit status,
// which is always 0: neither a read error nor a closed `out` ends the relay before its input does
// (a stop signal ends the process in main, by the same signal).
int runRelay(InputHandle in, FILE* out);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_RELAY_H_
