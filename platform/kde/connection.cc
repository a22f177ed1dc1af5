#include "platform/kde/connection.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// The first version with keys, which the relay posts by their evdev codes.
constexpr uint32_t kFakeInputVersion = 4;
// wl_keyboard.release came in version 3.
constexpr uint32_t kSeatVersion = 3;

// What the relay tells KWin of itself; KWin may show it to the user.
constexpr const char* kApplication = "input-relay";
constexpr const char* kReason = "Post the pointer, wheel, key and text input its controller sends";

// KWin shows its fake input only to the programs a desktop file names, and nothing else of it
// tells a program that it is not one of them; so KWin is known by globals it offers every client
// and no other compositor offers (the server-decoration and idle globals of KDE's name are
// offered by wlroots compositors too).
bool kwinOnly(const char* interface) {
  for (const char* name : {"kde_output_device_v2", "org_kde_kwin_outputdevice",
                           "org_kde_plasma_shell", "org_kde_plasma_virtual_desktop_management"}) {
    if (std::strcmp(interface, name) == 0) return true;
  }
  return false;
}

}  // namespace

// The compositor's events, handed to the connection they belong to.
struct Listeners {
  static Connection& connection(void* data) { return *static_cast<Connection*>(data); }

  static void global(void* data, wl_registry* /*registry*/, uint32_t name, const char* interface,
                     uint32_t version) {
    connection(data).bindGlobal(name, interface, version);
  }
  static void globalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}
  static constexpr wl_registry_listener kRegistry{global, globalRemove};

  static void capabilities(void* data, wl_seat* /*seat*/, uint32_t capabilities) {
    connection(data).seatCapabilities(capabilities);
  }
  static void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
  static constexpr wl_seat_listener kSeat{capabilities, seatName};

  static void keymap(void* data, wl_keyboard* /*keyboard*/, uint32_t format, int fd,
                     uint32_t size) {
    connection(data).keymapReceived(format, fd, size);
  }
  // The relay has no surface: the keyboard never enters one of its, and it reads no keys.
  static void enter(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                    wl_surface* /*surface*/, wl_array* /*keys*/) {}
  static void leave(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                    wl_surface* /*surface*/) {}
  static void key(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/, uint32_t /*time*/,
                  uint32_t /*key*/, uint32_t /*state*/) {}
  static void modifiers(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                        uint32_t /*depressed*/, uint32_t /*latched*/, uint32_t /*locked*/,
                        uint32_t /*group*/) {}
  static void repeatInfo(void* /*data*/, wl_keyboard* /*keyboard*/, int32_t /*rate*/,
                         int32_t /*delay*/) {}
  static constexpr wl_keyboard_listener kKeyboard{keymap, enter, leave, key, modifiers, repeatInfo};
};

std::unique_ptr<Connection> Connection::open(Unreachable& why) {
  // Only a compositor that the environment names: the library would otherwise try a default one.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = {Obstacle::variableUnset, "WAYLAND_DISPLAY"};
    return nullptr;
  }
  std::unique_ptr<Connection> connection(new Connection);
  connection->display_ = wl_display_connect(name);
  if (connection->display_ == nullptr) {
    why = {Obstacle::noServer, name};
    return nullptr;
  }
  connection->context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (connection->context_ == nullptr) return nullptr;
  connection->registry_ = wl_display_get_registry(connection->display_);
  wl_registry_add_listener(connection->registry_, &Listeners::kRegistry, connection.get());
  // The first round trip brings the globals, the second the seat's keyboard, the third its keymap.
  for (int i = 0; i < 3; ++i) {
    if (!connection->roundtrip()) {
      why = {Obstacle::noServer, name};
      return nullptr;
    }
  }
  if (connection->fakeInput_ == nullptr) {
    why = {connection->kwin_ ? Obstacle::kwinNotAuthorised : Obstacle::notKwin, {}};
    return nullptr;
  }
  // KWin takes no input of a client before this.
  org_kde_kwin_fake_input_authenticate(connection->fakeInput_, kApplication, kReason);
  if (!connection->roundtrip()) {
    why = {Obstacle::devicesRefused, {}};
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  if (display_ != nullptr) {
    // A compositor drops the requests it has not read yet when a client hangs up: the round trip
    // makes sure it has read them all.
    if (!lost()) wl_display_roundtrip(display_);
    if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
    if (fakeInput_ != nullptr) org_kde_kwin_fake_input_destroy(fakeInput_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (context_ != nullptr) xkb_context_unref(context_);
}

void Connection::bindGlobal(uint32_t name, const char* interface, uint32_t version) {
  if (kwinOnly(interface)) kwin_ = true;
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    // The first seat: KWin has one.
    if (seat_ != nullptr || version < kSeatVersion) return;
    seat_ =
        static_cast<wl_seat*>(wl_registry_bind(registry_, name, &wl_seat_interface, kSeatVersion));
    wl_seat_add_listener(seat_, &Listeners::kSeat, this);
  } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    if (fakeInput_ != nullptr || version < kFakeInputVersion) return;
    fakeInput_ = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry_, name, &org_kde_kwin_fake_input_interface, kFakeInputVersion));
  }
}

// A seat gains its keyboard with its first keyboard device, which on a headless KWin may be the
// relay's own fake input at its first key: the keymap is read whenever the keyboard appears.
void Connection::seatCapabilities(uint32_t capabilities) {
  bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (hasKeyboard && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &Listeners::kKeyboard, this);
  } else if (!hasKeyboard && keyboard_ != nullptr) {
    wl_keyboard_release(keyboard_);
    keyboard_ = nullptr;
  }
}

void Connection::keymapReceived(uint32_t format, int fd, uint32_t size) {
  xkb_keymap* keymap = nullptr;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The text ends with a NUL within `size`; the length excludes it.
      keymap = xkb_keymap_new_from_buffer(context_, static_cast<const char*>(text),
                                          strnlen(static_cast<const char*>(text), size),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
    }
  }
  close(fd);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  ++keymapGeneration_;
}

bool Connection::lost() const { return lost_ || wl_display_get_error(display_) != 0; }

bool Connection::send() {
  if (lost()) return false;
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      lost_ = true;
      return false;
    }
    // KWin has not read what came before: wait for room, reading what it sends meanwhile.
    pollfd socket{wl_display_get_fd(display_), POLLOUT | POLLIN, 0};
    if (poll(&socket, 1, -1) < 0 && errno != EINTR) {
      lost_ = true;
      return false;
    }
    readWithoutWaiting();
  }
  readWithoutWaiting();
  return !lost();
}

// A new keymap arrives whenever the layout changes; unread, KWin's messages would pile up.
void Connection::readWithoutWaiting() {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return;
  }
  pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&socket, 1, 0) > 0) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
  wl_display_dispatch_pending(display_);
}

bool Connection::roundtrip() {
  if (lost() || wl_display_roundtrip(display_) < 0) lost_ = true;
  return !lost_;
}

}  // namespace input_relay::kde
