#ifndef INPUT_RELAY_SYNTH_POST_H_
#define INPUT_RELAY_SYNTH_POST_H_

#include "synth/input_state.h"

namespace input_relay {

inline constexpr const char* kCouldNotMakeEvent = "could not make the event";

// The last step of every input operation: a null event (its creation failed) is the command's
// failure; any other event gets its flags, is posted at the HID tap and released.
OperationResult post(CGEventRef event, CGEventFlags flags);

}  // namespace input_relay

#endif  // INPUT_RELAY_SYNTH_POST_H_
