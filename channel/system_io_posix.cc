#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "channel/stop_signals.h"
#include "channel/system_io.h"

namespace input_relay {

InputHandle standardInput() { return STDIN_FILENO; }

size_t readInput(InputHandle input, char* buffer, size_t size) {
  while (true) {
    ssize_t got = read(input, buffer, size);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    // The controlling process may hand over its pipe in non-blocking mode; a read that finds
    // nothing yet is then no end of the input, and the relay waits as a blocking read would.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitForInputOrStop(input)) continue;
    }
    return 0;
  }
}

void prepareReplies(FILE* out) { std::setvbuf(out, nullptr, _IOLBF, 0); }

void binaryOutput(FILE* /*out*/) {}

void ignoreLostReader() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> argumentsInUtf8(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  return {argv + 1, argv + argc};
}

std::string programPath(const char* argv0) {
  std::error_code error;
  // Linux names the program's file here, whichever way it was started.
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  if (!error) return self.string();
  std::string started = argv0 != nullptr ? argv0 : "";
  if (started.find('/') == std::string::npos) {
    // Found on PATH, as the shell found it.
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + started;
      if (end > start && access(candidate.c_str(), X_OK) == 0) {
        started = candidate;
        break;
      }
      start = end + 1;
    }
  }
  std::filesystem::path real = std::filesystem::canonical(started, error);
  return error ? started : real.string();
}

}  // namespace input_relay
