// bench_round_trip [--ready] COUNT LINE REPLY PROGRAM [ARG...]
// Starts PROGRAM with pipes on its standard input and output, then COUNT times writes LINE and
// waits for the line REPLY, timing each round trip. With --ready it first waits for the line
// "ready". Prints the median and the 99th percentile in microseconds, as "median_us=M p99_us=P".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace input_relay {

namespace {

// Round trips before timing starts: page faults, lazy binding and the first scheduling of both
// processes belong to neither side's steady cost.
constexpr int kWarmUp = 200;

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line feed; fails at end of output.
  std::string next() {
    while (true) {
      if (std::optional<std::string> line = takeLine(pending_)) return *line;
      char chunk[4096];
      ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failSystem("cannot read from the program under test");
      if (got == 0) fail("the program under test stopped answering");
      pending_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) failSystem("cannot write to the program under test");
    text.remove_prefix(static_cast<size_t>(written));
  }
}

double microseconds(int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e3; }

// Nearest rank: the smallest sample that at least `share` of all samples do not exceed.
int64_t percentile(const std::vector<int64_t>& sorted, double share) {
  auto rank = static_cast<size_t>(share * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

int run(int argc, char** argv) {
  int first = 1;
  bool ready = argc > 1 && std::string_view(argv[1]) == "--ready";
  if (ready) ++first;
  if (argc - first < 4) fail("usage: bench_round_trip [--ready] COUNT LINE REPLY PROGRAM [ARG...]");
  int count = std::atoi(argv[first]);
  if (count < 1) fail("COUNT must be at least 1");
  std::string line = std::string(argv[first + 1]) + '\n';
  std::string reply = argv[first + 2];
  std::vector<std::string> command(argv + first + 3, argv + argc);

  // A program that dies is reported as such, not by a silent end of ours.
  std::signal(SIGPIPE, SIG_IGN);
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) failSystem("pipe2");
  pid_t pid = spawn(command, toChild[0], fromChild[1]);
  close(toChild[0]);
  close(fromChild[1]);
  LineReader reader(fromChild[0]);

  if (ready) {
    while (reader.next() != "ready") {
    }
  }
  // Whatever else the program says at start-up (a missing permission, say) comes before the
  // first reply and is passed over; after that every line must be the reply.
  writeAll(toChild[1], line);
  while (reader.next() != reply) {
  }
  std::vector<int64_t> samples;
  samples.reserve(static_cast<size_t>(count));
  for (int i = 0; i < kWarmUp + count; ++i) {
    int64_t start = nowNanoseconds();
    writeAll(toChild[1], line);
    std::string answer = reader.next();
    int64_t elapsed = nowNanoseconds() - start;
    if (answer != reply) fail("unexpected reply: " + answer);
    if (i >= kWarmUp) samples.push_back(elapsed);
  }
  close(toChild[1]);
  waitForSuccess(pid);

  std::sort(samples.begin(), samples.end());
  std::printf("median_us=%.2f p99_us=%.2f\n", microseconds(percentile(samples, 0.5)),
              microseconds(percentile(samples, 0.99)));
  return 0;
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
