// bench_measure RUNS INPUT PROGRAM [ARG...]
// Runs PROGRAM RUNS times, one after the other, with INPUT as its standard input and its standard
// output on /dev/null. Prints the best wall time and the best processor time (user and system) in
// seconds, and the largest peak resident set of any run in KiB, as "seconds=S cpu_seconds=C
// rss_kib=K". Any run that does not exit with status 0 fails it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "process.h"

namespace input_relay {

namespace {

int openOrFail(const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) failSystem(std::string("cannot open ") + path);
  return fd;
}

}  // namespace

int run(int argc, char** argv) {
  if (argc < 4) fail("usage: bench_measure RUNS INPUT PROGRAM [ARG...]");
  int runs = std::atoi(argv[1]);
  if (runs < 1) fail("RUNS must be at least 1");
  std::vector<std::string> command(argv + 3, argv + argc);
  int out = openOrFail("/dev/null", O_WRONLY);
  int64_t best = std::numeric_limits<int64_t>::max();
  int64_t bestCpu = std::numeric_limits<int64_t>::max();
  int64_t peak = 0;
  for (int run = 0; run < runs; ++run) {
    // Opened afresh for every run, so each starts reading at the first byte.
    int in = openOrFail(argv[2], O_RDONLY);
    int64_t start = nowNanoseconds();
    pid_t pid = spawn(command, in, out);
    Usage usage = waitForSuccess(pid);
    int64_t elapsed = nowNanoseconds() - start;
    close(in);
    best = std::min(best, elapsed);
    bestCpu = std::min(bestCpu, usage.cpuNanoseconds);
    peak = std::max(peak, usage.peakRssKib);
  }
  std::printf("seconds=%.6f cpu_seconds=%.6f rss_kib=%" PRId64 "\n",
              static_cast<double>(best) / 1e9, static_cast<double>(bestCpu) / 1e9, peak);
  return 0;
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
