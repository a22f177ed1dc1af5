// The backend for X11 desktops: posted events become input of the X server that DISPLAY names,
// made with the XTest extension as if they came from the core pointer and keyboard. Without a
// server or without XTest it is not chosen at start-up (platform/linux/input_system.h).
//
// This file holds the connection: start-up, the server's notices, the loss of the server, and the
// end, when the relay unplugs its keyboard and pointer. pointer.h, keyboard.h and
// keycode_claims.h hold the rest.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/linux/input_system.h"
#include "platform/linux/key_positions.h"
#include "platform/own/linked_backend.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/keycode_claims.h"
#include "platform/x11/pointer.h"
#include "platform/x11/text_keys.h"

namespace input_relay::x11 {

namespace {

bool connectionLost = false;

int ignoreError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }
int quietIoError(Display* /*display*/) { return 0; }
// Once the server is gone the relay goes on speaking its protocol; every event it would post
// then fails to be made.
void markLost(Display* /*display*/, void* /*data*/) { connectionLost = true; }

// Whether `keycode` must not be lent: a key the relay posts by position, or one outside the
// core protocol's range.
bool reservedKeycode(int keycode) { return keycode > 255 || postsKeycode(keycode); }

class X11Input {
 public:
  // Out of line, so that the check for the one instance stays small where every event makes it.
  [[gnu::noinline]] X11Input() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
      obstacle_ = {Obstacle::variableUnset, "DISPLAY"};
      return;
    }
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      obstacle_ = {Obstacle::noServer, name};
      return;
    }
    // Stray protocol errors (a keycode another client just took away, say) must not end the
    // process, which is what Xlib's default handlers do.
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(quietIoError);
    XSetIOErrorExitHandler(display_, markLost, nullptr);
    Window root = DefaultRootWindow(display_);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
      obstacle_ = {Obstacle::noXTest, name};
      return;
    }
    // Another client's server grab must not hold up the relay's input.
    XTestGrabControl(display_, True);
    XSelectInput(display_, root, StructureNotifyMask);
    int xkbOpcode = 0;
    int xkbEvent = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    bool xkb =
        XkbQueryExtension(display_, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor) != 0;
    // The window that owns the relay's claims; it is never mapped.
    claimant_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    std::vector<uint8_t> lent = claimKeycodes(display_, claimant_, xkb, reservedKeycode);
    pointer_ = X11Pointer(display_);
    keyboard_.emplace(display_, xkb, lent);
    trusted_ = !connectionLost;
    if (!trusted_) obstacle_ = {Obstacle::noServer, name};
  }

  X11Input(const X11Input&) = delete;
  X11Input& operator=(const X11Input&) = delete;

  ~X11Input() {
    unplug();
    if (display_ != nullptr && !connectionLost) XCloseDisplay(display_);
  }

  bool usable() const { return trusted_ && !connectionLost; }
  // What stopped it, when it is not usable.
  const Unreachable& obstacle() const { return obstacle_; }

  std::optional<CGPoint> pointer() {
    if (display_ == nullptr || connectionLost) return std::nullopt;
    return X11Pointer(display_).position();
  }

  // Reads the server's news before each event: a lost connection shows here, before the event
  // is made.
  bool canMakeEvent() {
    if (!trusted_) return true;
    if (!connectionLost) handlePendingEvents();
    return !connectionLost;
  }

  void deliver(const EmulatedEvent& event) {
    if (usable()) send(event);
  }

  void expectText(std::span<const uint16_t> units) {
    if (usable()) keyboard_->expectText(units);
  }

  // Lets go of every key and button held, gives the lent keycodes back, and makes sure the server
  // has done it all before the process ends. Claims go with the connection.
  void unplug() {
    if (!usable() || unplugged_) return;
    unplugged_ = true;
    keyboard_->releaseAll();
    pointer_.releaseAll();
    keyboard_->giveBackLentKeycodes();
    XSync(display_, False);
  }

 private:
  // Kept out of deliver, whose check runs for every event: a process without a display then drops
  // its events without first setting up the frame that the sending needs.
  [[gnu::noinline]] void send(const EmulatedEvent& event) {
    keyboard_->holdModifiers(event.flags);
    switch (event.kind) {
      case EventKind::mouse:
        pointer_.mouse(event);
        break;
      case EventKind::scrollWheel:
        pointer_.scroll(event);
        break;
      case EventKind::keyboard:
        keyboard_->keyboard(event);
        break;
      case EventKind::empty:
        break;
    }
    XFlush(display_);
  }

  // Reads what the server sent without waiting: a resized screen, and keymap changes.
  void handlePendingEvents() {
    while (XPending(display_) > 0 && !connectionLost) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ConfigureNotify && event.xconfigure.window == DefaultRootWindow(display_)) {
        pointer_.screenResized(event.xconfigure.width, event.xconfigure.height);
      } else if (event.type == MappingNotify) {
        keyboard_->mappingChanged(event.xmapping);
      }
    }
  }

  Display* display_ = nullptr;
  Unreachable obstacle_;
  bool trusted_ = false;
  bool unplugged_ = false;
  Window claimant_ = 0;
  X11Pointer pointer_;
  std::optional<X11Keyboard> keyboard_;  // made once the connection is up
};

X11Input& theInput() {
  static X11Input instance;
  return instance;
}

}  // namespace

}  // namespace input_relay::x11

namespace input_relay::backend {

namespace {

class X11System final : public InputSystem {
 public:
  std::optional<CGPoint> pointerLocation() override { return x11::theInput().pointer(); }
  bool canMakeEvent() override { return x11::theInput().canMakeEvent(); }
  void deliver(const EmulatedEvent& event) override { x11::theInput().deliver(event); }
  std::optional<char32_t> prepareText(std::span<const uint16_t> units) override {
    x11::theInput().expectText(units);
    return std::nullopt;
  }
  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) override {
    return x11::firstUntypable(units);
  }
  void unplug() override { x11::theInput().unplug(); }
};

}  // namespace

std::unique_ptr<InputSystem> openX11(Unreachable& why) {
  if (!x11::theInput().usable()) {
    why = x11::theInput().obstacle();
    return nullptr;
  }
  return std::make_unique<X11System>();
}

}  // namespace input_relay::backend
