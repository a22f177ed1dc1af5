// input-relay --check: which desktop the relay's input would reach, and for every backend passed
// over what stopped it and what to do, in a user's words.
#ifndef INPUT_RELAY_CHANNEL_CHECK_H_
#define INPUT_RELAY_CHANNEL_CHECK_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/reachability.h"

namespace input_relay {

// What was examined: the backends of the start-up choice, or the one that --backend named.
enum class CheckScope { startUpChoice, backendAskedFor };

// What --check tells of `found`, for the relay at `programPath` (its real path, links resolved).
std::string describeExamination(const Examination& found, std::string_view programPath,
                                CheckScope scope = CheckScope::startUpChoice);

// What stopped each backend of `found` that was passed over, a line (or a few) for each, as --check
// tells it.
std::string describeObstacles(const Examination& found, std::string_view programPath);

// Whether input would reach a desktop: one backend of `found` is used.
bool reachesDesktop(const Examination& found);

// Examines the system's backends (platform::examineBackends), writes what it found to `out` and
// returns the exit status: 0 when input would reach a desktop, 1 when not.
int runCheck(FILE* out, std::string_view programPath, CheckScope scope = CheckScope::startUpChoice);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_CHECK_H_
