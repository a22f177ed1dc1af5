#include "tests/gnome/mutter_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/process_helpers.h"

namespace input_relay::gnome_test {

namespace {

constexpr const char* kWaylandSocket = "wayland-mutter-test";

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A method of mutter's DisplayConfig called with gdbus: its answer, or none when it failed.
std::optional<std::string> displayConfig(const std::string& method,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"gdbus",
                                   "call",
                                   "--session",
                                   "--dest",
                                   "org.gnome.Mutter.DisplayConfig",
                                   "--object-path",
                                   "/org/gnome/Mutter/DisplayConfig",
                                   "--method",
                                   "org.gnome.Mutter.DisplayConfig." + method};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Process gdbus(argv, "/dev/null");
  auto [output, status] = gdbus.finish();
  if (status != 0) return std::nullopt;
  return output;
}

// Plain mutter takes no layout setting (GNOME's shell hands it the user's input sources), and
// compiles the names "evdev", "pc105", "us": a symbols file named "us" first on the search path
// makes that layout German.
constexpr const char* kGermanAsUs =
    "default xkb_symbols \"basic\" {\n"
    "  include \"de(basic)\"\n"
    "};\n";

}  // namespace

std::vector<std::string> missingPrograms() {
  std::vector<std::string> missing;
  for (const char* program :
       {"mutter", "pipewire", "dbus-daemon", "gdbus", "wev", "foot", "stdbuf"}) {
    if (!installed(program)) missing.emplace_back(program);
  }
  return missing;
}

bool MutterServer::startBus() {
  std::string socket = directory_ + "/bus";
  busAddress_ = "unix:path=" + socket;
  pid_t bus = spawnLogged(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_},
      directory_ + "/dbus.log");
  if (bus <= 0) return false;
  pids_.push_back(bus);
  if (!waitFor(bus, [&] { return exists(socket); })) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
  pid_t pipewire = spawnLogged({"pipewire"}, directory_ + "/pipewire.log");
  if (pipewire <= 0) return false;
  pids_.push_back(pipewire);
  return waitFor(pipewire, [&] { return exists(directory_ + "/pipewire-0"); });
}

bool MutterServer::startMutter(KeyboardLayout layout) {
  if (layout == KeyboardLayout::german) {
    std::filesystem::create_directories(directory_ + "/xkb/symbols");
    std::ofstream(directory_ + "/xkb/symbols/us") << kGermanAsUs;
    setenv("XKB_CONFIG_EXTRA_PATH", (directory_ + "/xkb").c_str(), 1);
  }
  pid_t mutter = spawnLogged(
      {"mutter", "--headless", "--wayland", "--no-x11",
       std::string("--wayland-display=") + kWaylandSocket, "--virtual-monitor",
       std::to_string(kFirstMonitor.width) + "x" + std::to_string(kFirstMonitor.height),
       "--virtual-monitor",
       std::to_string(kSecondMonitor.width) + "x" + std::to_string(kSecondMonitor.height)},
      directory_ + "/mutter.log");
  unsetenv("XKB_CONFIG_EXTRA_PATH");
  if (mutter <= 0) return false;
  pids_.push_back(mutter);
  return waitFor(mutter, [&] {
    return exists(directory_ + "/" + kWaylandSocket) && displayConfig("GetCurrentState", {});
  });
}

bool MutterServer::arrangeMonitors(const std::vector<MonitorBox>& boxes) {
  std::optional<std::string> state = displayConfig("GetCurrentState", {});
  // "(uint32 7, [...": the serial that a new configuration names.
  if (!state || state->rfind("(uint32 ", 0) != 0) return false;
  std::string serial = std::to_string(std::strtoul(state->c_str() + 8, nullptr, 10));
  auto logical = [](const MonitorBox& box, bool primary) {
    return "(" + std::to_string(box.x) + ", " + std::to_string(box.y) + ", 1.0, uint32 0, " +
           (primary ? "true" : "false") + ", [('" + box.connector + "', '" +
           std::to_string(box.width) + "x" + std::to_string(box.height) + "@60.000', @a{sv} {})])";
  };
  // Method 1: a temporary configuration, which mutter keeps but does not store.
  std::string monitors;
  for (const MonitorBox& box : boxes) {
    monitors += (monitors.empty() ? "[" : ", ") + logical(box, monitors.empty());
  }
  monitors += "]";
  return displayConfig("ApplyMonitorsConfig", {serial, "1", monitors, "@a{sv} {}"}).has_value();
}

std::unique_ptr<MutterServer> MutterServer::start(KeyboardLayout layout) {
  std::unique_ptr<MutterServer> server(new MutterServer);
  char pattern[] = "/tmp/input-relay-mutter-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  server->directory_ = pattern;
  chmod(pattern, 0700);
  // The server's environment, without the desktop the tests may run in; settings and caches in
  // the tests' directory.
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
    unsetenv(name);
  }
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
    setenv(name, server->directory_.c_str(), 1);
  }
  if (!server->startBus() || !server->startMutter(layout) ||
      !server->arrangeMonitors({kFirstMonitor, kSecondMonitor})) {
    return nullptr;
  }
  server->reachFromHere();
  return server;
}

MutterServer::~MutterServer() {
  for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) endProcess(*pid);
  std::error_code error;
  std::filesystem::remove_all(directory_, error);
}

void MutterServer::reachFromHere() const {
  setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", kWaylandSocket, 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
}

std::unique_ptr<BareBus> BareBus::start() {
  std::unique_ptr<BareBus> bus(new BareBus);
  char pattern[] = "/tmp/input-relay-bus-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  bus->directory_ = pattern;
  std::string socket = bus->directory_ + "/bus";
  bus->address_ = "unix:path=" + socket;
  bus->pid_ = spawnLogged(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus->address_},
      bus->directory_ + "/dbus.log");
  if (bus->pid_ <= 0 || !waitFor(bus->pid_, [&] { return exists(socket); })) return nullptr;
  return bus;
}

BareBus::~BareBus() {
  if (pid_ > 0) endProcess(pid_);
  std::error_code error;
  std::filesystem::remove_all(directory_, error);
}

}  // namespace input_relay::gnome_test
