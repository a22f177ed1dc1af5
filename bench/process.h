// What the benchmark's programs share: starting the program under test on given descriptors,
// a clock, and giving up with a message.
#ifndef INPUT_RELAY_BENCH_PROCESS_H_
#define INPUT_RELAY_BENCH_PROCESS_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace input_relay {

// Print `what` on standard error, the second with the last system error, and exit with status 1.
[[noreturn]] void fail(const std::string& what);
[[noreturn]] void failSystem(const std::string& what);

// Starts `command` (the program's path first) with standard input and output on `in` and `out`;
// standard error is shared. Every other descriptor of ours must be close-on-exec.
pid_t spawn(const std::vector<std::string>& command, int in, int out);

struct Usage {
  int64_t cpuNanoseconds;  // user and system time together
  int64_t peakRssKib;
};

// Waits for `pid`, fails unless it exited with status 0, and returns what it used.
Usage waitForSuccess(pid_t pid);

// Takes the first whole line, without its line feed, off the front of `pending`; none while no
// line feed has come.
std::optional<std::string> takeLine(std::string& pending);

// A monotonic clock in nanoseconds.
int64_t nowNanoseconds();

}  // namespace input_relay

#endif  // INPUT_RELAY_BENCH_PROCESS_H_
