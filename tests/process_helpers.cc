#include "tests/process_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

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

void endProcess(pid_t pid) {
  kill(pid, SIGTERM);
  // A frozen process takes the signal once it runs again.
  kill(pid, SIGCONT);
  int status = 0;
  waitpid(pid, &status, 0);
}

Process::Process(const std::vector<std::string>& argv, const std::string& errors) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
  }
  pid_ = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

Process::~Process() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (pid_ > 0) endProcess(pid_);
}

void Process::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void Process::write(std::string_view text) {
  while (!text.empty() && input_ >= 0) {
    ssize_t written = ::write(input_, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void Process::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::optional<std::string> Process::readLine(std::chrono::milliseconds wait) {
  Clock::time_point deadline = Clock::now() + wait;
  while (true) {
    size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (!readMore(output_, buffered_, deadline)) return std::nullopt;
  }
}

std::pair<std::string, int> Process::finish() {
  closeInput();
  Clock::time_point deadline = Clock::now() + kWaitLimit;
  while (readMore(output_, buffered_, deadline)) {
  }
  std::string rest = std::move(buffered_);
  buffered_.clear();
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return {rest, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {rest, -1};
}

}  // namespace input_relay
