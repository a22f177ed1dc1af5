#include "tests/wayland/wayland_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace input_relay::wayland_test {

namespace {

void endProcess(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The configuration of the tests' sway: the output, and no borders, so that a window fills the
// output and its surface coordinates are the layout's; no bar, no key bindings, no Xwayland.
constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1024x768 position 0 0\n"
    "default_border none\n"
    "default_floating_border none\n"
    "focus_follows_mouse no\n"
    "xwayland disable\n";

}  // namespace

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

std::vector<std::string> missingPrograms() {
  std::vector<std::string> missing;
  for (const char* program : {"sway", "swaymsg", "wev", "foot", "stdbuf"}) {
    if (!installed(program)) missing.emplace_back(program);
  }
  if (geteuid() == 0 && !installed("setpriv")) missing.emplace_back("setpriv");
  return missing;
}

std::unique_ptr<SwayServer> SwayServer::start() {
  std::unique_ptr<SwayServer> server(new SwayServer);
  char pattern[] = "/tmp/input-relay-sway-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  server->runtimeDir_ = pattern;
  std::string config = server->runtimeDir_ + "/config";
  std::ofstream(config) << kSwayConfig;

  std::vector<std::string> argv = {"sway", "-c", config};
  if (geteuid() == 0) {
    // sway refuses to run as root; the runtime directory must belong to the user it runs as.
    passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return nullptr;
    if (chown(pattern, nobody->pw_uid, nobody->pw_gid) != 0) return nullptr;
    chmod(config.c_str(), 0644);
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
  }
  chmod(pattern, 0700);

  std::string log = server->runtimeDir_ + "/sway.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The server's environment, without the desktop the tests may run in.
  std::vector<std::pair<const char*, std::string>> settings = {
      {"XDG_RUNTIME_DIR", server->runtimeDir_},
      {"WLR_BACKENDS", "headless"},
      {"WLR_LIBINPUT_NO_DEVICES", "1"},
      {"WLR_RENDERER", "pixman"},
      {"WLR_HEADLESS_OUTPUTS", "1"},
      {"HOME", server->runtimeDir_}};
  std::vector<std::string> saved;
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"}) unsetenv(name);
  for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
  server->pid_ = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (server->pid_ <= 0) return nullptr;

  // The server is there once its socket is.
  Clock::time_point deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(server->runtimeDir_, error)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
        server->socket_ = name;
        server->reachFromHere();
        return server;
      }
    }
    int status = 0;
    if (waitpid(server->pid_, &status, WNOHANG) == server->pid_) {
      server->pid_ = -1;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

SwayServer::~SwayServer() {
  if (pid_ > 0) endProcess(pid_);
  std::error_code error;
  std::filesystem::remove_all(runtimeDir_, error);
}

void SwayServer::reachFromHere() const {
  setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
}

bool SwayServer::command(const std::string& text) const {
  std::string ipc;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) ipc = entry.path().string();
  }
  if (ipc.empty()) return false;
  Process swaymsg({"swaymsg", "-q", "-s", ipc, text});
  return swaymsg.finish().second == 0;
}

void SwayServer::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

std::optional<double> WevEvent::number(std::string_view label) const {
  std::string key = std::string(label) + ": ";
  size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  const char* start = text.c_str() + at + key.size();
  char* end = nullptr;
  double value = std::strtod(start, &end);
  if (end == start) return std::nullopt;
  return value;
}

std::string WevEvent::utf8() const {
  std::string key = "utf8: '";
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  size_t start = at + key.size();
  size_t end = text.rfind('\'');
  return end > start ? text.substr(start, end - start) : "";
}

std::string WevEvent::depressed() const {
  std::smatch match;
  static const std::regex kDepressed("depressed: [0-9a-fA-F]+:?([^\\n]*)");
  if (!std::regex_search(text, match, kDepressed)) return "";
  std::string names = match[1];
  while (!names.empty() && names.back() == ' ') names.pop_back();
  while (!names.empty() && names.front() == ' ') names.erase(0, 1);
  return names;
}

Wev::Wev() : process_({"stdbuf", "-oL", "wev"}, "/dev/null") {}

std::optional<WevEvent> Wev::next(std::chrono::milliseconds wait) {
  static const std::regex kHeader(R"(^\[\s*(\d+):\s*(\S+)\]\s*(\w+):?\s?(.*)$)");
  while (true) {
    // An event's indented lines follow at once; a pause ends the event as surely as the next one.
    std::optional<std::string> line =
        process_.readLine(pending_ ? std::min(wait, std::chrono::milliseconds(300)) : wait);
    if (!line) {
      std::optional<WevEvent> event = std::move(pending_);
      pending_.reset();
      if (!event) return std::nullopt;
      return event;
    }
    std::smatch match;
    if (!std::regex_match(*line, match, kHeader)) {
      if (pending_) pending_->text += "\n" + *line;
      continue;
    }
    WevEvent event{std::stoi(match[1]), match[2], match[3], match[4]};
    auto known = std::find_if(objects_.begin(), objects_.end(),
                              [&](const auto& object) { return object.first == event.interface; });
    if (known == objects_.end()) {
      objects_.emplace_back(event.interface, event.object);
    } else if (known->second != event.object) {
      continue;
    }
    std::optional<WevEvent> done = std::move(pending_);
    pending_ = std::move(event);
    if (done) return done;
  }
}

std::optional<std::vector<WevEvent>> Wev::until(std::string_view interface, std::string_view name) {
  std::vector<WevEvent> events;
  while (std::optional<WevEvent> event = next()) {
    events.push_back(*event);
    if (event->interface == interface && event->name == name) return events;
  }
  return std::nullopt;
}

}  // namespace input_relay::wayland_test
