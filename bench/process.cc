/*
 * Starts a child program, reaps it along with its resource use, and supplies a clock and line
 * splitting. A pid from spawn can be passed to waitForSuccess once, because the wait reaps it. A
 * failed start or wait ends the whole process through fail.
 */
#include "process.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// POSIX declares it for no header.
extern char** environ;

namespace input_relay {

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void failSystem(const std::string& what) { fail(what + ": " + std::strerror(errno)); }

pid_t spawn(const std::vector<std::string>& command, int in, int out) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on 0 and 1 lose close-on-exec, so they survive into the program while the
  // originals close.
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  pid_t pid = 0;
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, so it is put into errno for failSystem to read.
  if (error != 0) {
    errno = error;
    failSystem("cannot start " + command[0]);
  }
  return pid;
}

Usage waitForSuccess(pid_t pid) {
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so earlier runs don't add to it.
  if (wait4(pid, &status, 0, &usage) != pid) failSystem("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program under test failed");
  auto nanoseconds = [](const timeval& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 +
           static_cast<int64_t>(time.tv_usec) * 1000;
  };
  return {nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime), usage.ru_maxrss};
}

int64_t nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// With "ab\ncd" pending, returns "ab" and leaves "cd"; a blank line gives an empty string, not
// nullopt.
std::optional<std::string> takeLine(std::string& pending) {
  size_t end = pending.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return line;
}

}  // namespace input_relay
