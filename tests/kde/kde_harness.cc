#include "tests/kde/kde_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/process_helpers.h"

namespace input_relay::kde_test {

namespace {

namespace fs = std::filesystem;

// Every window on the second output, filling it, without a border.
constexpr const char* kWindowRules =
    "[General]\ncount=1\nrules=1\n"
    "[1]\nDescription=every window fills the second output\nwmclassmatch=0\n"
    "position=1024,0\npositionrule=2\nsize=1024,768\nsizerule=2\nnoborder=true\nnoborderrule=2\n";

// Runs `argv` to its end with its output in `log`; whether it succeeded.
bool run(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = spawnLogged(argv, log);
  if (pid <= 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The installed kwin_wayland carries a file capability (cap_sys_resource) that a container may
// not grant, and then it cannot be started at all: the tests run a copy without it. KWin finds its
// platform plugins by its program's name, which the copy keeps.
std::string kwinCopy(const std::string& directory) {
  std::string path;
  const char* pathVariable = std::getenv("PATH");
  std::string dirs = pathVariable != nullptr ? pathVariable : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/kwin_wayland";
    if (access(candidate.c_str(), X_OK) == 0) {
      path = candidate;
      break;
    }
    start = end + 1;
  }
  if (path.empty()) return "";
  std::string copy = directory + "/bin/kwin_wayland";
  std::error_code error;
  fs::create_directories(directory + "/bin", error);
  // A plain copy of the bytes: extended attributes, where file capabilities live, stay behind.
  if (!fs::copy_file(path, copy, error)) return "";
  chmod(copy.c_str(), 0755);
  return copy;
}

// The database lists the desktop files that a menu file takes in; a bare KWin has none, and
// Frameworks 6 then lists no file at all.
constexpr const char* kApplicationsMenu =
    "<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>\n";

}  // namespace

std::string applicationDatabaseTool() {
  for (const char* tool : {"kbuildsycoca6", "kbuildsycoca5"}) {
    if (installed(tool)) return tool;
  }
  return "";
}

std::vector<std::string> missingPrograms() {
  std::vector<std::string> missing;
  for (const char* program : {"kwin_wayland", "wev", "weston-terminal", "stdbuf"}) {
    if (!installed(program)) missing.emplace_back(program);
  }
  if (applicationDatabaseTool().empty()) missing.emplace_back("kbuildsycoca6 or kbuildsycoca5");
  return missing;
}

std::unique_ptr<KwinServer> KwinServer::start(const KwinOptions& options) {
  std::unique_ptr<KwinServer> server(new KwinServer);
  char pattern[] = "/tmp/input-relay-kwin-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  server->directory_ = pattern;
  const std::string& dir = server->directory_;
  std::error_code error;
  for (const char* sub : {"runtime", "data/applications", "config/menus", "cache"}) {
    fs::create_directories(dir + "/" + sub, error);
  }
  chmod((dir + "/runtime").c_str(), 0700);
  std::ofstream(dir + "/config/kwinrulesrc") << kWindowRules;
  // KWin 6 holds the pointer back at the edge between two outputs for the first 100 pixels of a
  // crossing (the edge barrier), the fake input's absolute moves too on 6.3: the moves between
  // the outputs that the tests make would stop short of their targets.
  std::ofstream(dir + "/config/kwinrc") << "[EdgeBarrier]\nEdgeBarrier=0\nCornerBarrier=false\n";
  std::ofstream(dir + "/config/menus/applications.menu") << kApplicationsMenu;
  if (!options.layout.empty()) {
    std::ofstream(dir + "/config/kxkbrc")
        << "[Layout]\nUse=true\nLayoutList=" << options.layout << "\n";
  }
  if (options.authorisation == Authorisation::relay) {
    // KWin compares the path of the running program, links resolved, with the desktop files'.
    std::string relay = fs::canonical(RELAY_BINARY, error).string();
    std::ofstream(dir + "/data/applications/input-relay-test.desktop")
        << "[Desktop Entry]\nType=Application\nName=input-relay under test\nExec=" << relay
        << "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
  }
  // The tests' program, which asks which version of the fake input KWin offers.
  std::string self = fs::canonical("/proc/self/exe", error).string();
  std::ofstream(dir + "/data/applications/input-relay-test-probe.desktop")
      << "[Desktop Entry]\nType=Application\nName=input-relay's tests\nExec=" << self
      << "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
  if (options.authorisation == Authorisation::install) {
    if (!run({CMAKE_COMMAND, "--install", BUILD_DIRECTORY, "--prefix", dir + "/prefix"},
             dir + "/install.log")) {
      return nullptr;
    }
  }
  std::string kwin = kwinCopy(dir);
  if (kwin.empty()) return nullptr;

  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "WAYLAND_SOCKET"}) unsetenv(name);
  server->socket_ = "kwin-test";
  server->reachFromHere();
  unsetenv("WAYLAND_DISPLAY");
  std::string log = dir + "/kwin.log";
  // KWin reads the desktop files from the application database, which must know the new one
  // before it starts.
  if (!run({applicationDatabaseTool(), "--noincremental"}, log)) return nullptr;

  server->pid_ = spawnLogged({kwin, "--virtual", "--no-lockscreen", "--socket", server->socket_,
                              "--width", "1024", "--height", "768", "--output-count", "2"},
                             log);
  if (server->pid_ <= 0) return nullptr;

  // The server is there once its socket is.
  std::string socket = dir + "/runtime/" + server->socket_;
  if (!waitFor(server->pid_,
               [&socket] { return fs::exists(socket + ".lock") && fs::exists(socket); })) {
    return nullptr;
  }
  server->reachFromHere();
  return server;
}

KwinServer::~KwinServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // A frozen server takes the signal once it runs again.
    kill(pid_, SIGCONT);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code error;
  fs::remove_all(directory_, error);
}

void KwinServer::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

void KwinServer::reachFromHere() const {
  setenv("XDG_RUNTIME_DIR", (directory_ + "/runtime").c_str(), 1);
  setenv("XDG_DATA_HOME", (directory_ + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (directory_ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (directory_ + "/cache").c_str(), 1);
  // Where an install into the server's directory puts its desktop file, before the system's.
  setenv("XDG_DATA_DIRS", (directory_ + "/prefix/share:/usr/local/share:/usr/share").c_str(), 1);
  setenv("HOME", directory_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
  unsetenv("DISPLAY");
}

uint32_t offeredFakeInputVersion() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 0;
  uint32_t version = 0;
  auto global = [](void* data, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface,
                   uint32_t offered) {
    if (std::strcmp(interface, "org_kde_kwin_fake_input") == 0) {
      *static_cast<uint32_t*>(data) = offered;
    }
  };
  auto globalRemove = [](void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {};
  const wl_registry_listener listener{global, globalRemove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &version);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return version;
}

// A file of its own for each terminal, which the shell makes when it starts.
Terminal::Terminal(const std::string& directory) {
  static int terminals = 0;
  std::string number = std::to_string(++terminals);
  output_ = directory + "/typed-" + number;
  std::string shell = directory + "/copy-typed-" + number;
  std::ofstream(shell) << "#!/bin/sh\nstty -icanon -echo\nexec cat > " << output_ << "\n";
  chmod(shell.c_str(), 0755);
  terminal_ = std::make_unique<Process>(
      std::vector<std::string>{"weston-terminal", "--shell=" + shell}, directory + "/terminal.log");
}

bool Terminal::started() const { return appears(output_); }

std::string Terminal::typed(size_t size, std::chrono::milliseconds wait) const {
  Clock::time_point deadline = Clock::now() + wait;
  auto read = [this] {
    std::string text = contents(output_);
    // weston-terminal (Debian 12's) writes a character's UTF-8 with the NUL after it whenever it is
    // more than one byte; a NUL is never typed here, so it is left out.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
  };
  std::string text = read();
  while (text.size() < size && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = read();
  }
  return text;
}

}  // namespace input_relay::kde_test
