// The signals that ask the relay to end: SIGTERM (what supervisors and process libraries send),
// SIGINT and, where the system has it, SIGHUP. Such a signal ends the relay as the end of its
// input does, when the relay next waits for input: a command is never cut short, and lines it has
// read already are executed first. The process then ends by that same signal, so that whoever
// started it sees the status a signal gives.
#ifndef INPUT_RELAY_CHANNEL_STOP_SIGNALS_H_
#define INPUT_RELAY_CHANNEL_STOP_SIGNALS_H_

#include "channel/system_io.h"

namespace input_relay {

// Installs the handlers. On POSIX systems the signals are also held back except while the relay
// waits for input, so that a signal can never slip in between a check and a blocking read. On
// Windows nothing is installed yet: its reads would not wake up for a handled signal.
void catchStopSignals();

// The signal that asked the relay to end, also one held back that came with the end of input;
// 0 while none has.
int stopSignal();

// Waits until `input` can be read without blocking, or a stop signal arrives: false in that case.
// Returns at once when the handlers are not installed or the system needs no such wait.
bool waitForInputOrStop(InputHandle input);

// Ends the process by `signal`, as if it had never been caught.
[[noreturn]] void endBySignal(int signal);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_STOP_SIGNALS_H_
