#ifndef INPUT_RELAY_SYNTH_POST_H_
#define INPUT_RELAY_SYNTH_POST_H_

#include "synth/input_state.h"

namespace input_relay {

inline constexpr const char* kCouldNotMakeEvent = "could not make the event";
// The process may not post input: said once at start-up where the system tells it then, and for
// the command whose event the system refused where it tells it only when the event is posted.
inline constexpr const char* kNotTrusted = "not-trusted";

// The last step of every input operation: a null event (its creation failed) is the command's
// failure; any other event gets its flags, is posted at the HID tap and released, and an event
// the system refused is the command's failure too.
OperationResult post(CGEventRef event, CGEventFlags flags);

}  // namespace input_relay

#endif  // INPUT_RELAY_SYNTH_POST_H_
