#ifndef INPUT_RELAY_TRACE_OPTIONS_H_
#define INPUT_RELAY_TRACE_OPTIONS_H_

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "channel/command_line.h"
#include "platform/recording/recording.h"

namespace input_relay {

struct TraceOptions {
  recording::Settings settings;
  std::optional<std::string> journalPath;  // none: standard error
  // --help or --version, which end the option list: the tool answers it and stops.
  InfoRequest info = InfoRequest::none;
};

// What --help prints after the usage line's program name.
extern const std::string_view kTraceHelp;

// The options, or the one-line complaint about the first bad one.
std::variant<TraceOptions, std::string> parseTraceOptions(const std::vector<std::string>& args);

}  // namespace input_relay

#endif  // INPUT_RELAY_TRACE_OPTIONS_H_
