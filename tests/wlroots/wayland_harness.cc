#include "tests/wlroots/wayland_harness.h"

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

// labwc's: every window maximised, without decorations or a border, focus by click. A click only
// focuses, and no key the tests press is bound: labwc's own bindings (a press with Alt or Super
// moves or resizes the window, Super+A maximises it) give way to any of the configuration's.
// labwc has no output settings of its own; wlr-randr sets the output's size once it runs.
constexpr const char* kLabwcConfig =
    "<?xml version=\"1.0\"?>\n<labwc_config>\n"
    "  <theme><keepBorder>no</keepBorder></theme>\n"
    "  <focus><followMouse>no</followMouse></focus>\n"
    "  <keyboard>\n"
    "    <keybind key=\"C-A-S-W-F12\"><action name=\"Raise\"/></keybind>\n"
    "  </keyboard>\n"
    "  <mouse><context name=\"Client\">\n"
    "    <mousebind button=\"Left\" action=\"Press\"><action name=\"Focus\"/></mousebind>\n"
    "  </context></mouse>\n"
    "  <windowRules>\n"
    "    <windowRule identifier=\"*\" serverDecoration=\"no\">\n"
    "      <action name=\"Maximize\"/>\n"
    "    </windowRule>\n"
    "  </windowRules>\n</labwc_config>\n";

std::vector<std::string> compositorPrograms(Compositor compositor) {
  if (compositor == Compositor::labwc) return {"labwc", "wlr-randr"};
  return {"sway", "swaymsg"};
}

}  // namespace

Compositor compositorUnderTest() {
  const char* name = std::getenv("INPUT_RELAY_WAYLAND_COMPOSITOR");
  return name != nullptr && std::string_view(name) == "labwc" ? Compositor::labwc
                                                              : Compositor::sway;
}

const char* nameOf(Compositor compositor) {
  return compositor == Compositor::labwc ? "labwc" : "sway";
}

std::vector<std::string> missingPrograms() {
  std::vector<std::string> missing;
  for (const std::string& program : compositorPrograms(compositorUnderTest())) {
    if (!installed(program)) missing.push_back(program);
  }
  for (const char* program : {"wev", "foot", "stdbuf"}) {
    if (!installed(program)) missing.emplace_back(program);
  }
  if (geteuid() == 0 && !installed("setpriv")) missing.emplace_back("setpriv");
  return missing;
}

std::unique_ptr<WlrootsServer> WlrootsServer::start() {
  std::unique_ptr<WlrootsServer> server(new WlrootsServer);
  char pattern[] = "/tmp/input-relay-sway-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  server->runtimeDir_ = pattern;
  server->compositor_ = compositorUnderTest();
  std::string config = server->runtimeDir_ + "/config";
  std::vector<std::string> argv;
  if (server->compositor_ == Compositor::labwc) {
    std::filesystem::create_directory(config);
    std::ofstream(config + "/rc.xml") << kLabwcConfig;
    chmod(config.c_str(), 0755);
    chmod((config + "/rc.xml").c_str(), 0644);
    argv = {"labwc", "-C", config};
  } else {
    std::ofstream(config) << kSwayConfig;
    chmod(config.c_str(), 0644);
    argv = {"sway", "-c", config};
  }
  if (geteuid() == 0) {
    // sway refuses to run as root; the runtime directory must belong to the user it runs as.
    passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return nullptr;
    if (chown(pattern, nobody->pw_uid, nobody->pw_gid) != 0) return nullptr;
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
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
        server->socket_ = name;
        return true;
      }
    }
    return false;
  });
  if (!up) return nullptr;
  server->reachFromHere();
  if (server->compositor_ == Compositor::labwc) {
    Process randr(
        {"wlr-randr", "--output", "HEADLESS-1", "--custom-mode", "1024x768", "--pos", "0,0"},
        server->runtimeDir_ + "/wlr-randr.log");
    if (randr.finish().second != 0) return nullptr;
  }
  return server;
}

WlrootsServer::~WlrootsServer() {
  if (pid_ > 0) endProcess(pid_);
  std::error_code error;
  std::filesystem::remove_all(runtimeDir_, error);
}

void WlrootsServer::reachFromHere() const {
  setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
}

bool WlrootsServer::command(const std::string& text) const {
  if (compositor_ != Compositor::sway) return false;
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

void WlrootsServer::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

}  // namespace input_relay::wayland_test
