// One JSON object per posted event, for the trace tool's journal.
#ifndef INPUT_RELAY_TRACE_JOURNAL_H_
#define INPUT_RELAY_TRACE_JOURNAL_H_

#include <string>

#include "platform/own/linked_backend.h"

namespace input_relay {

std::string journalLine(const EmulatedEvent& event);

// The shortest decimal that reads back as exactly `value`; non-finite values as the JSON strings
// "nan", "inf" and "-inf".
std::string jsonNumber(double value);

}  // namespace input_relay

#endif  // INPUT_RELAY_TRACE_JOURNAL_H_
