// A stop signal ends the relay promptly whatever its input does: one that is always readable, or
// one whose replies nobody reads. (No display: the relay drops its events then; the tests against
// real servers show what it lets go of.)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/event_services.h"
#include "platform/linux/waiting.h"
#include "tests/test_support.h"

// POSIX declares it for no header.
extern char** environ;

namespace input_relay {

namespace {

using Clock = std::chrono::steady_clock;

struct StopCase {
  const char* input;  // the device that is the relay's standard input
  int signal;
  const char* name;
};

void PrintTo(const StopCase& stop, std::ostream* os) { *os << stop.name; }

// This process's environment without the variables that lead the relay to a display or a desktop.
std::vector<std::string> environmentWithoutDisplays() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view variable = *entry;
    bool display = false;
    for (std::string_view name :
         {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="}) {
      display = display || variable.starts_with(name);
    }
    if (!display) environment.emplace_back(variable);
  }
  environment.emplace_back("XDG_RUNTIME_DIR=/nonexistent");
  return environment;
}

// Starts the relay on `input` with its replies going into `replies`; -1 when it cannot start.
pid_t spawnRelay(const char* input, int replies) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, replies, 1);
  std::vector<std::string> environment = environmentWithoutDisplays();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string binary = RELAY_BINARY;
  char* argv[] = {binary.data(), nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, RELAY_BINARY, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

class StopSignalTest : public ::testing::TestWithParam<StopCase> {};

// /dev/zero is one endless line that the relay drops as it reads; /dev/urandom is endless lines
// of garbage, each answered, into a pipe that nobody reads, so that the relay ends up blocked in
// its reply.
TEST_P(StopSignalTest, EndsTheRelayByTheSignalWithinASecond) {
  int replies[2];
  ASSERT_TRUE(openPipe(replies));
  pid_t pid = spawnRelay(GetParam().input, replies[1]);
  close(replies[1]);
  ASSERT_GT(pid, 0);
  // Well into its reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Clock::time_point signalled = Clock::now();
  kill(pid, GetParam().signal);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  auto took = std::chrono::duration<double>(Clock::now() - signalled).count();
  close(replies[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_LT(took, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StopSignalTest,
                         ::testing::Values(StopCase{"/dev/zero", SIGTERM, "ZeroTerm"},
                                           StopCase{"/dev/zero", SIGINT, "ZeroInt"},
                                           StopCase{"/dev/zero", SIGHUP, "ZeroHup"},
                                           StopCase{"/dev/urandom", SIGTERM, "UrandomTerm"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The clock of the backends' deadlines.
double monotonicSeconds() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the backends' waits do once a stop is requested: each ends by the letting-go time at the
// latest, a descriptor that is ready still counts, and a stop that comes during a wait wakes it.
// Run in a child process, since a stop request lasts as long as the process.
void checkWaitsUnderAStop() {
  // A wait that the stop does not end ends the child instead, as a failure.
  alarm(5);
  int never[2];
  int ready[2];
  if (pipe(never) != 0 || pipe(ready) != 0 || write(ready[1], "x", 1) != 1) std::exit(2);
  const double limit = backend::kLettingGoTime + 0.25;
  auto fail = [](const char* what, double took) {
    std::fprintf(stderr, "%s: %.3f s\n", what, took);
    std::exit(1);
  };

  // Before a stop a wait lasts as long as asked.
  Clock::time_point start = Clock::now();
  if (backend::waitFor(never[0], POLLIN, monotonicSeconds() + 0.2) !=
          backend::WaitResult::timedOut ||
      secondsSince(start) < 0.2) {
    fail("a wait before the stop ended early", secondsSince(start));
  }

  // A stop that comes during an endless wait, as a signal would.
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::requestStop();
  });
  start = Clock::now();
  backend::WaitResult result = backend::waitFor(never[0], POLLIN, std::nullopt);
  stopper.join();
  if (result != backend::WaitResult::stopped || secondsSince(start) > 0.2 + limit) {
    fail("an endless wait outlived the stop", secondsSince(start));
  }

  start = Clock::now();
  if (backend::waitFor(ready[0], POLLIN, std::nullopt) != backend::WaitResult::ready ||
      secondsSince(start) > 0.1) {
    fail("a ready descriptor was not ready after the stop", secondsSince(start));
  }
  start = Clock::now();
  backend::pauseUntil(monotonicSeconds() + 10);
  if (secondsSince(start) > limit) fail("a pause outlived the stop", secondsSince(start));
  std::exit(0);
}

TEST(StopRequest, BoundsTheBackendsWaits) {
  EXPECT_EXIT(checkWaitsUnderAStop(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace input_relay
