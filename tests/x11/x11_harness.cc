#include "tests/x11/x11_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace input_relay {

bool xvfbInstalled() { return installed("Xvfb"); }

std::vector<std::string> withXvfb(std::vector<std::string> missing) {
  if (!xvfbInstalled()) missing.insert(missing.begin(), "Xvfb");
  return missing;
}

std::unique_ptr<XvfbServer> XvfbServer::start(const std::vector<std::string>& arguments) {
  // A relay that finds a Wayland compositor takes it over any X server.
  unsetenv("WAYLAND_DISPLAY");
  constexpr int kFirstDisplay = 90;
  constexpr int kDisplaysTried = 40;
  for (int number = kFirstDisplay; number < kFirstDisplay + kDisplaysTried; ++number) {
    struct stat lock {};
    if (stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &lock) == 0) continue;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return nullptr;
    // The server writes its display number to this descriptor once it accepts clients; when
    // the display is taken after all, it exits and the descriptor closes without a word.
    constexpr int kReadyDescriptor = 3;
    std::vector<std::string> argv = {
        "Xvfb",
        ":" + std::to_string(number),
        "-nolisten",
        "tcp",
        "-screen",
        "0",
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
        "-displayfd",
        std::to_string(kReadyDescriptor)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyDescriptor);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    std::string answer;
    Clock::time_point deadline = Clock::now() + kWaitLimit;
    while (answer.find('\n') == std::string::npos && readMore(ready[0], answer, deadline)) {
    }
    close(ready[0]);
    if (pid > 0 && answer == std::to_string(number) + "\n") {
      return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + std::to_string(number)));
    }
    if (pid > 0) endProcess(pid);
  }
  return nullptr;
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop() {
  if (pid_ <= 0) return;
  endProcess(pid_);
  pid_ = -1;
}

void XvfbServer::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

ClientEvent ClientEvent::parse(std::string_view line) {
  ClientEvent event;
  std::stringstream tokens{std::string(line)};
  tokens >> event.kind;
  std::string field;
  while (tokens >> field) {
    size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    event.fields[field.substr(0, equals)] = field.substr(equals + 1);
  }
  return event;
}

int64_t ClientEvent::number(const std::string& name) const {
  auto field = fields.find(name);
  if (field == fields.end()) return -1;
  return std::strtoll(field->second.c_str(), nullptr, 0);
}

std::string ClientEvent::text() const {
  auto field = fields.find("text");
  if (field == fields.end()) return "";
  const std::string& escaped = field->second;
  std::string text;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
      text += static_cast<char>(std::strtol(escaped.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      text += escaped[i];
    }
  }
  return text;
}

XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XConnection::~XConnection() { close(); }

void XConnection::close() {
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
}

namespace {

// Where the pointer is on the screen, and the top-level window under it (None: the root).
struct PointerQuery {
  int x = -1;
  int y = -1;
  Window child = None;
};

PointerQuery queryPointer(Display* display) {
  PointerQuery query;
  Window root = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &query.child, &query.x, &query.y,
                &windowX, &windowY, &mask);
  return query;
}

}  // namespace

std::pair<int, int> XConnection::pointer() {
  PointerQuery query = queryPointer(display_);
  return {query.x, query.y};
}

bool XConnection::pointerOverWindow() { return queryPointer(display_).child != None; }

bool XConnection::selectionOwned(const std::string& name) {
  return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False)) != None;
}

void XConnection::grabKey(int keycode) {
  XGrabKey(display_, keycode, AnyModifier, DefaultRootWindow(display_), False, GrabModeAsync,
           GrabModeAsync);
  XSync(display_, False);
}

bool XConnection::mapWindow() {
  Window window =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 100, 100, 0, 0, 0);
  XSelectInput(display_, window, StructureNotifyMask);
  // It must not take the keyboard from the window being typed into.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display_, window, &hints);
  XMapWindow(display_, window);
  XFlush(display_);
  Clock::time_point deadline = Clock::now() + kWaitLimit;
  while (Clock::now() < deadline) {
    XEvent event;
    if (XCheckTypedWindowEvent(display_, window, MapNotify, &event)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void XConnection::warpPointer(int x, int y) {
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

std::vector<uint64_t> XConnection::keymap() {
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display_, &first, &last);
  int perKeycode = 0;
  KeySym* keysyms =
      XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
  std::vector<uint64_t> copy(keysyms,
                             keysyms + static_cast<ptrdiff_t>(last - first + 1) * perKeycode);
  XFree(keysyms);
  return copy;
}

std::vector<int> XConnection::keysDown() {
  char down[32] = {};
  XQueryKeymap(display_, down);
  std::vector<int> keycodes;
  for (int keycode = 0; keycode < 256; ++keycode) {
    if ((down[keycode / 8] & (1 << (keycode % 8))) != 0) keycodes.push_back(keycode);
  }
  return keycodes;
}

unsigned XConnection::buttonsDown() {
  Window root = 0;
  Window child = 0;
  int x = 0;
  int y = 0;
  unsigned mask = 0;
  XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &x, &y, &mask);
  constexpr unsigned kButtonMasks =
      Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
  return mask & kButtonMasks;
}

int XConnection::group() {
  XkbStateRec state{};
  XkbGetState(display_, XkbUseCoreKbd, &state);
  return state.group;
}

void XConnection::lockModifiers(unsigned mask, bool locked) {
  XkbLockModifiers(display_, XkbUseCoreKbd, mask, locked ? mask : 0);
  XSync(display_, False);
}

uint64_t keysymNamed(const std::string& name) { return XStringToKeysym(name.c_str()); }

}  // namespace input_relay
