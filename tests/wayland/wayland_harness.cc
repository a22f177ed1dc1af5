/*
 * Runs a headless sway for the tests in a temporary directory that holds its configuration, log
 * and sockets. start() writes the configuration, spawns sway and waits for its Wayland socket to
 * appear; the destructor ends the process before it removes the directory that process writes to.
 * The environment of the test process is shared state here: start() and reachFromHere() change it,
 * and programs started afterwards inherit it.
 */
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

// The configuration of the tests' sway: the output, and no borders, so that a window fills the
// output and its surface coordinates are the layout's; no bar, no key bindings, no Xwayland.
constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1024x768 position 0 0\n"
    "default_border none\n"
    "default_floating_border none\n"
    "focus_follows_mouse no\n"
    "xwayland disable\n";

}  // namespace

std::vector<std::string> missingPrograms() {
  std::vector<std::string> missing;
  for (const char* program : {"sway", "swaymsg", "wev", "foot", "stdbuf"}) {
    if (!installed(program)) missing.emplace_back(program);
  }
  // start() uses setpriv only as root, to run sway as another user.
  if (geteuid() == 0 && !installed("setpriv")) missing.emplace_back("setpriv");
  return missing;
}

std::unique_ptr<SwayServer> SwayServer::start() {
  // Owned from the first step, so that each early return below runs the destructor, which ends a
  // spawned sway and removes the directory.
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
    // The file still belongs to root, so the user nobody reads it through the mode for others,
    // whatever the umask left.
    chmod(config.c_str(), 0644);
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
  }
  chmod(pattern, 0700);

  std::string log = server->runtimeDir_ + "/sway.log";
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
  server->pid_ = spawnLogged(argv, log);
  if (server->pid_ <= 0) return nullptr;

  // The server is there once its socket is.
  bool up = waitFor(server->pid_, [&server] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(server->runtimeDir_, error)) {
      std::string name = entry.path().filename().string();
      // "wayland-1" is taken; the lock file beside it, "wayland-1.lock", has a dot and is passed
      // over.
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
        // The bare name is enough: clients look for WAYLAND_DISPLAY inside XDG_RUNTIME_DIR.
        server->socket_ = name;
        return true;
      }
    }
    return false;
  });
  if (!up) return nullptr;
  server->reachFromHere();
  return server;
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
    // The middle of the name varies with the sway process, so the socket is found by its prefix
    // and suffix.
    if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) ipc = entry.path().string();
  }
  if (ipc.empty()) return false;
  Process swaymsg({"swaymsg", "-q", "-s", ipc, text});
  // swaymsg exits with a status other than 0 when sway rejects the command; the -1 of a wait that
  // ran out counts as failure too.
  return swaymsg.finish().second == 0;
}

void SwayServer::signal(int number) const {
  // Without the check, a pid of -1 would make kill() signal every process this one may signal.
  if (pid_ > 0) kill(pid_, number);
}

}  // namespace input_relay::wayland_test
