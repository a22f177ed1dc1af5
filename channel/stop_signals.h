// The signals that ask the relay to stop: SIGTERM (what supervisors and process libraries send),
// SIGINT and, where the system has it, SIGHUP. The relay then finishes at most the event in
// progress, drops the rest of the line and every line not yet executed, lets go of what it holds
// where the system still answers (platform::requestStop), and ends by that same signal, so that
// whoever started it sees the status a signal gives. A system that does not answer cannot hold the
// relay: a second after the signal it ends regardless, letting go of nothing.
#ifndef INPUT_RELAY_CHANNEL_STOP_SIGNALS_H_
#define INPUT_RELAY_CHANNEL_STOP_SIGNALS_H_

#include "channel/system_io.h"

namespace input_relay {

// Installs the handlers. On Windows nothing is installed yet: its reads would not wake up for a
// handled signal, and Control-C or a closed console ends the process at once.
void catchStopSignals();

// The signal that asked the relay to stop; 0 while none has.
int stopSignal();

// Waits until `input` can be read without blocking, or a stop signal arrives: false in that case,
// and whenever one has arrived before. Returns at once where the system needs no such wait
// (Windows).
bool waitForInputOrStop(InputHandle input);

// Ends the process by `signal`, as if it had never been caught.
[[noreturn]] void endBySignal(int signal);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_STOP_SIGNALS_H_
