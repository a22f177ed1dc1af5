#include "tests/gnome/mutter_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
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

// gdbus with `arguments`: its answer, or none when it failed.
std::optional<std::string> gdbus(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"gdbus"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Process process(argv, "/dev/null");
  auto [output, status] = process.finish();
  if (status != 0) return std::nullopt;
  return output;
}

}  // namespace

bool MutterServer::offersKeymaps() const {
  // The sessions there, the relay's among them: a session lives as long as the connection that
  // made it, and gdbus's would end before it could be asked.
  std::optional<std::string> description =
      gdbus({"introspect", "--session", "--dest", "org.gnome.Mutter.RemoteDesktop", "--object-path",
             "/org/gnome/Mutter/RemoteDesktop", "--recurse"});
  return description && description->find("SetKeymap(") != std::string::npos;
}

std::string seatKeymap() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return "";
  struct Found {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::string keymap;
  } seen;
  static const wl_keyboard_listener keyboardListener{
      [](void* data, wl_keyboard* /*keyboard*/, uint32_t /*format*/, int32_t fd, uint32_t size) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
          static_cast<Found*>(data)->keymap.assign(static_cast<const char*>(text),
                                                   strnlen(static_cast<const char*>(text), size));
          munmap(text, size);
        }
        close(fd);
      },
      [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
      [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
      [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
      [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
      [](void*, wl_keyboard*, int32_t, int32_t) {}};
  static const wl_seat_listener seatListener{
      [](void* data, wl_seat* seat, uint32_t capabilities) {
        auto* found = static_cast<Found*>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0 || found->keyboard != nullptr) return;
        found->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(found->keyboard, &keyboardListener, data);
      },
      [](void*, wl_seat*, const char*) {}};
  static const wl_registry_listener registryListener{
      [](void* data, wl_registry* registry, uint32_t name, const char* interface,
         uint32_t /*version*/) {
        auto* found = static_cast<Found*>(data);
        if (found->seat != nullptr || std::strcmp(interface, wl_seat_interface.name) != 0) return;
        found->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(found->seat, &seatListener, data);
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &seen);
  // The globals, the seat's capabilities, the keyboard's keymap.
  for (int i = 0; i < 3; ++i) wl_display_roundtrip(display);
  if (seen.keyboard != nullptr) wl_keyboard_destroy(seen.keyboard);
  if (seen.seat != nullptr) wl_seat_destroy(seen.seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return seen.keymap;
}

bool switchDesktopKeymap(const std::string& layout) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text =
      keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  if (text == nullptr) return false;
  int fd = memfd_create("keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  bool written = fd >= 0 && write(fd, text, std::strlen(text) + 1) ==
                                static_cast<ssize_t>(std::strlen(text) + 1);
  free(text);  // NOLINT(cppcoreguidelines-no-malloc): xkbcommon allocates it with malloc
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  const char* session = nullptr;
  bool switched =
      written && sd_bus_open_user(&bus) >= 0 &&
      sd_bus_call_method(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                         "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, &reply,
                         "") >= 0 &&
      sd_bus_message_read(reply, "o", &session) >= 0;
  if (switched) {
    lseek(fd, 0, SEEK_SET);
    switched = sd_bus_call_method(bus, "org.gnome.Mutter.RemoteDesktop", session,
                                  "org.gnome.Mutter.RemoteDesktop.Session", "SetKeymap", nullptr,
                                  nullptr, "a{sv}", 3, "keymap-type", "u", 0, "xkb-keymap-format",
                                  "u", 1, "xkb-keymap", "h", fd) >= 0;
  }
  sd_bus_message_unref(reply);
  if (bus != nullptr) sd_bus_flush_close_unref(bus);
  if (fd >= 0) close(fd);
  return switched;
}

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
  // The tests' directory is $XDG_CONFIG_HOME; mutter alone reads settings from it.
  writeGnomeKeyRepeatSettings(directory_);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  pid_t mutter = spawnLogged(
      {"mutter", "--headless", "--wayland", "--no-x11",
       std::string("--wayland-display=") + kWaylandSocket, "--virtual-monitor",
       std::to_string(kFirstMonitor.width) + "x" + std::to_string(kFirstMonitor.height),
       "--virtual-monitor",
       std::to_string(kSecondMonitor.width) + "x" + std::to_string(kSecondMonitor.height)},
      directory_ + "/mutter.log");
  unsetenv("XKB_CONFIG_EXTRA_PATH");
  unsetenv("GSETTINGS_BACKEND");
  if (mutter <= 0) return false;
  pids_.push_back(mutter);
  mutter_ = mutter;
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

void MutterServer::signalMutter(int number) const {
  if (mutter_ > 0) kill(mutter_, number);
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
