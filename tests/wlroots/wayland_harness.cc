#include "tests/wlroots/wayland_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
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
#include <iostream>
#include <regex>
#include <thread>

namespace input_relay::wayland_test {

namespace {

// Each compositor that takes a setting for it (cage does not) repeats a held key after
// kKeyRepeatDelayMs, the 3000 in the configurations below.

// The configuration of the tests' sway: the output, and no borders, so that a window fills the
// output and its surface coordinates are the layout's; no bar, no key bindings, no Xwayland; the
// keys' repeat delay.
constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1024x768 position 0 0\n"
    "input type:keyboard repeat_delay 3000\n"
    "default_border none\n"
    "default_floating_border none\n"
    "focus_follows_mouse no\n"
    "xwayland disable\n";

// labwc's: every window maximised, without decorations or a border, focus by click. A click only
// focuses, and no key the tests press is bound: labwc's own bindings (a press with Alt or Super
// moves or resizes the window, Super+A maximises it) give way to any of the configuration's.
// labwc has no output settings of its own; wlr-randr sets the output's size once it runs. The
// keys' repeat delay.
constexpr const char* kLabwcConfig =
    "<?xml version=\"1.0\"?>\n<labwc_config>\n"
    "  <theme><keepBorder>no</keepBorder></theme>\n"
    "  <focus><followMouse>no</followMouse></focus>\n"
    "  <keyboard>\n"
    "    <repeatDelay>3000</repeatDelay>\n"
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

// Wayfire's: no plugin but the tiling one, so no decorations or animations, and a window tiled
// without gaps: alone, it fills the output (Wayfire alone puts a window 100 pixels in). The
// tiling's moves and resizes by Super and a button go to buttons that the relay lacks. The keys'
// repeat delay.
constexpr const char* kWayfireConfig =
    "[core]\n"
    "plugins = simple-tile\n"
    "xwayland = false\n"
    "[input]\n"
    "kb_repeat_delay = 3000\n"
    "[simple-tile]\n"
    "tile_by_default = all\n"
    "inner_gap_size = 0\n"
    "outer_horiz_gap_size = 0\n"
    "outer_vert_gap_size = 0\n"
    "button_move = <alt> <ctrl> <shift> <super> BTN_SIDE\n"
    "button_resize = <alt> <ctrl> <shift> <super> BTN_EXTRA\n";

// phoc's: no Xwayland; phoc draws no decorations of its own, and maximises every window.
constexpr const char* kPhocConfig =
    "[core]\n"
    "xwayland = false\n";

// How each compositor is started: its programs, and whether wlr-randr sizes its output (the
// compositors without output settings of their own, whose headless output starts elsewhere).
struct CompositorSetup {
  Compositor compositor;
  const char* name;
  std::vector<std::string> programs;
  bool sizedByRandr;
};

const std::vector<CompositorSetup>& setups() {
  static const std::vector<CompositorSetup> kSetups = {
      {Compositor::sway, "sway", {"sway", "swaymsg"}, false},
      {Compositor::labwc, "labwc", {"labwc", "wlr-randr"}, true},
      {Compositor::wayfire, "wayfire", {"wayfire", "wlr-randr"}, true},
      {Compositor::phoc, "phoc", {"phoc", "wlr-randr"}, true},
      {Compositor::cage, "cage", {"cage", "wlr-randr"}, true},
      {Compositor::mir, "mir", {"miriway", "Xvfb"}, false},
      // Offers neither protocol: only for what --check says there.
      {Compositor::weston, "weston", {"weston"}, false},
  };
  return kSetups;
}

const CompositorSetup& setupOf(Compositor compositor) {
  for (const CompositorSetup& setup : setups()) {
    if (setup.compositor == compositor) return setup;
  }
  return setups().front();
}

// Writes the compositor's configuration into `dir` and gives its command line.
std::vector<std::string> commandLine(Compositor compositor, Offer offer, const std::string& dir) {
  std::string config = dir + "/config";
  auto write = [](const std::string& path, const char* text) {
    std::ofstream(path) << text;
    chmod(path.c_str(), 0644);
  };
  switch (compositor) {
    case Compositor::labwc:
      std::filesystem::create_directory(config);
      chmod(config.c_str(), 0755);
      write(config + "/rc.xml", kLabwcConfig);
      return {"labwc", "-C", config};
    case Compositor::wayfire:
      write(config, kWayfireConfig);
      return {"wayfire", "-c", config};
    case Compositor::phoc:
      write(config, kPhocConfig);
      // phoc takes the keys' repeat delay from GNOME's settings; its configuration folder is
      // $HOME/.config.
      writeGnomeKeyRepeatSettings(dir + "/.config");
      return {"phoc", "-C", config};
    case Compositor::cage:
      // cage runs one application and ends with it: one that opens no window keeps it up, and
      // the tests' windows open beside it. foot's server is such a client, and ends with the
      // compositor (which, asked to end, waits for its application: a sleep kept it 5 s).
      // -d: no decorations drawn by the clients.
      return {"cage", "-d", "--", "foot", "--server"};
    case Compositor::mir:
      // Debian carries none of Mir's headless platforms: its output is a window of an Xvfb. Mir
      // offers the two protocols only when told.
      {
        std::vector<std::string> argv = {"miriway", "--enable-x11=0",
                                         "--platform-display-libs=mir:x11", "--x11-output=1024x768",
                                         "--key-repeat-delay=" + std::to_string(kKeyRepeatDelayMs)};
        if (offer == Offer::virtualDevices) {
          argv.emplace_back(
              "--add-wayland-extensions=zwlr_virtual_pointer_manager_v1:"
              "zwp_virtual_keyboard_manager_v1");
        }
        return argv;
      }
    case Compositor::weston:
      if (offer == Offer::noSeat) return {"weston", "--backend=headless-backend.so", "--no-config"};
      return {"weston", "--backend=headless-backend.so", "--no-config", "--fake-seat"};
    case Compositor::sway:
      break;
  }
  write(config, kSwayConfig);
  return {"sway", "-c", config};
}

}  // namespace

Compositor compositorUnderTest() {
  const char* name = std::getenv("INPUT_RELAY_WAYLAND_COMPOSITOR");
  for (const CompositorSetup& setup : setups()) {
    if (name != nullptr && std::string_view(name) == setup.name) return setup.compositor;
  }
  return Compositor::sway;
}

const char* nameOf(Compositor compositor) { return setupOf(compositor).name; }

std::vector<std::string> missingPrograms() {
  std::vector<std::string> missing;
  for (const std::string& program : setupOf(compositorUnderTest()).programs) {
    if (!installed(program)) missing.push_back(program);
  }
  for (const char* program : {"wev", "foot", "stdbuf"}) {
    if (!installed(program)) missing.emplace_back(program);
  }
  if (geteuid() == 0 && !installed("setpriv")) missing.emplace_back("setpriv");
  return missing;
}

std::unique_ptr<WlrootsServer> WlrootsServer::start(Compositor compositor, Offer offer) {
  std::unique_ptr<WlrootsServer> server(new WlrootsServer);
  char pattern[] = "/tmp/input-relay-sway-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  server->runtimeDir_ = pattern;
  server->compositor_ = compositor;
  std::vector<std::string> argv = commandLine(server->compositor_, offer, server->runtimeDir_);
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
  if (server->compositor_ == Compositor::mir) {
#ifdef WAYLAND_TESTS_WITH_XVFB
    server->host_ = XvfbServer::start();
#endif
    if (!server->host_) return nullptr;
    settings.emplace_back("DISPLAY", server->host_->display());
  }
  if (server->compositor_ == Compositor::phoc) {
    settings.emplace_back("GSETTINGS_BACKEND", "keyfile");
  }
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"}) unsetenv(name);
  for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
  server->pid_ = spawnLogged(argv, log);
  // The relay and the tests' clients reach the compositor alone, and read no settings of its.
  unsetenv("DISPLAY");
  unsetenv("GSETTINGS_BACKEND");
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
  if (setupOf(server->compositor_).sizedByRandr) {
    Process randr(
        {"wlr-randr", "--output", "HEADLESS-1", "--custom-mode", "1024x768", "--pos", "0,0"},
        server->runtimeDir_ + "/wlr-randr.log");
    if (randr.finish().second != 0) return nullptr;
  }
  return server;
}

WlrootsServer::~WlrootsServer() {
  if (pid_ > 0) endProcess(pid_);
  // A failed test shows what the compositor and its clients said, since their logs go with the
  // directory. (A suite's server ends after its tests, which failed_test_count has counted then.)
  if (::testing::Test::HasFailure() ||
      ::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir_, listing)) {
      if (entry.path().extension() != ".log") continue;
      std::string text = contents(entry.path().string());
      std::cerr << "---- " << entry.path().filename().string() << " ----\n"
                << (text.empty() ? "(empty)\n" : text) << "---- end of "
                << entry.path().filename().string() << " ----\n";
    }
  }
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
