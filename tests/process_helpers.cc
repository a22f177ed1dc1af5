#include "tests/process_helpers.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

// POSIX declares it for no header.
extern char** environ;

namespace input_relay {

int remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool readMore(int fd, std::string& buffer, Clock::time_point deadline) {
  pollfd poller{fd, POLLIN, 0};
  if (poll(&poller, 1, remaining(deadline)) <= 0) return false;
  char chunk[4096];
  ssize_t length = read(fd, chunk, sizeof chunk);
  if (length <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(length));
  return true;
}

pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0].c_str(), actions, nullptr, pointers.data(), environ) != 0) {
    return -1;
  }
  return pid;
}

bool installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace input_relay
