// What the tests against real servers share for running programs: spawning with the environment
// as it is, reading a child's output against a deadline, and finding programs on the PATH.
#ifndef INPUT_RELAY_TESTS_PROCESS_HELPERS_H_
#define INPUT_RELAY_TESTS_PROCESS_HELPERS_H_

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace input_relay {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll.
int remaining(Clock::time_point deadline);

// Appends what `fd` has to `buffer`, waiting until `deadline`; false at the end of its data or
// when the deadline passes.
bool readMore(int fd, std::string& buffer, Clock::time_point deadline);

// Starts `argv` (looked up on the PATH) with the file actions given; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions);

// Whether a program of that name is on the PATH.
bool installed(const std::string& program);

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_PROCESS_HELPERS_H_
