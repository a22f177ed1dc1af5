#include "tests/process_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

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

pid_t spawnLogged(const std::vector<std::string>& argv, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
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

std::vector<std::string> notInstalled(std::initializer_list<const char*> programs) {
  std::vector<std::string> missing;
  for (const char* program : programs) {
    if (!installed(program)) missing.emplace_back(program);
  }
  return missing;
}

std::optional<std::string> requiredBy(std::initializer_list<const char*> variables) {
  std::string names;
  for (const char* variable : variables) {
    if (std::getenv(variable) == nullptr) return std::nullopt;
    names += (names.empty() ? "" : " and ") + std::string(variable);
  }
  return names;
}

std::string textCommand(std::u16string_view text) {
  std::string command = "T";
  for (char16_t unit : text) command += " " + std::to_string(static_cast<unsigned>(unit));
  return command;
}

std::u16string utf16(std::u32string_view text) {
  std::u16string units;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

std::string textCommand(std::u32string_view text) { return textCommand(utf16(text)); }

std::string utf8(std::u32string_view text) {
  std::string bytes;
  for (char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (c >> 18));
      bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

std::u32string mixedText(const std::u32string& alphabet, size_t count) {
  std::u32string text;
  uint32_t seed = 12345;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245 + 12345;
    text += i < alphabet.size() ? alphabet[i] : alphabet[(seed >> 8) % alphabet.size()];
  }
  return text;
}

std::string utf8(std::u16string_view text) {
  std::u32string characters;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000;
    if (pair) {
      characters += 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[++i]} - 0xDC00);
    } else {
      characters += unit;
    }
  }
  return utf8(characters);
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

bool appears(const std::string& path) {
  Clock::time_point deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void writeGnomeKeyRepeatSettings(const std::string& configHome) {
  std::string folder = configHome + "/glib-2.0/settings";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/keyfile") << "[org/gnome/desktop/peripherals/keyboard]\n"
                                     << "delay=uint32 " << kKeyRepeatDelayMs << "\n";
  // Readable by a compositor that runs as another user.
  std::filesystem::permissions(folder + "/keyfile", std::filesystem::perms(0644));
}

void endProcess(pid_t pid) {
  kill(pid, SIGTERM);
  // A frozen process takes the signal once it runs again.
  kill(pid, SIGCONT);
  // Mutter that was frozen in the middle of a client's flood may spin instead of ending: a server
  // that outlives its grace is killed, so that no test waits for it without end.
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Process::Process(const std::vector<std::string>& argv, const std::string& errors) {
  // A program that is gone must fail the test that writes to it, not end the test program.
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
  // Without a program, waitpid would reap whichever child of the test ends first.
  if (pid_ <= 0) return {rest, -1};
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

ShellCall callFromShell(const std::string& relay, const std::vector<std::string>& arguments,
                        const std::string& input) {
  static int calls = 0;
  std::string errors =
      std::filesystem::temp_directory_path() /
      ("input-relay-shell-" + std::to_string(getpid()) + "-" + std::to_string(++calls) + ".err");
  std::vector<std::string> argv = {relay};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ShellCall call;
  {
    Process process(argv, errors);
    process.write(input);
    std::tie(call.out, call.status) = process.finish();
  }
  call.err = contents(errors);
  std::remove(errors.c_str());
  return call;
}

}  // namespace input_relay
