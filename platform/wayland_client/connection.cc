#include "platform/wayland_client/connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/linux/waiting.h"
#include "platform/wayland_client/clock.h"

namespace input_relay::wayland_client {

namespace {

// The seat's version: wl_keyboard.release came with version 3; nothing later is needed.
constexpr uint32_t kSeatVersion = 3;

// The library reports a lost connection on standard error, which belongs to the relay's parent:
// the relay reports it itself, as a failed event.
void dropLibraryMessage(const char* /*format*/, va_list /*arguments*/) {}

}  // namespace

struct RegistryListener {
  static void global(void* data, wl_registry* /*registry*/, uint32_t name, const char* interface,
                     uint32_t version) {
    static_cast<Connection*>(data)->globalAdded(name, interface, version);
  }
  static void globalRemove(void* data, wl_registry* /*registry*/, uint32_t name) {
    static_cast<Connection*>(data)->globalRemoved(name);
  }
  static constexpr wl_registry_listener kRegistry{global, globalRemove};
};

std::unique_ptr<Connection> Connection::open(std::span<const WantedGlobal> wanted,
                                             KeymapUse keymaps, Unreachable& why,
                                             Observer* observer) {
  // Only a compositor that the environment names: the library would otherwise try a default one.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = {Obstacle::variableUnset, "WAYLAND_DISPLAY"};
    return nullptr;
  }
  wl_log_set_handler_client(dropLibraryMessage);
  std::unique_ptr<Connection> connection(new Connection);
  connection->keymaps_ = keymaps;
  connection->observer_ = observer;
  for (const WantedGlobal& global : wanted) connection->globals_.push_back(Global{global});
  connection->display_ = wl_display_connect(name);
  if (connection->display_ == nullptr) {
    why = {Obstacle::noServer, name};
    return nullptr;
  }
  connection->registry_ = wl_display_get_registry(connection->display_);
  wl_registry_add_listener(connection->registry_, &RegistryListener::kRegistry, connection.get());
  // The first round trip brings the globals, the second what they say of themselves (the seat its
  // devices), the third the keyboard's keymap.
  for (int i = 0; i < 3; ++i) {
    if (!connection->roundtrip()) {
      why = {Obstacle::noServer, name};
      return nullptr;
    }
  }
  // Without a seat nothing reaches a program; but a compositor that lacks what the backend wants
  // lacks that first, which the backend says.
  bool allWanted = std::all_of(connection->globals_.begin(), connection->globals_.end(),
                               [](const Global& global) { return global.proxy != nullptr; });
  if (connection->seat_ == nullptr && allWanted) {
    why = {Obstacle::seatless, {}};
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  // The observer may be ending too: what comes now is for no one.
  observer_ = nullptr;
  if (seat_ != nullptr) seat_->observer_ = nullptr;
  // A compositor drops the requests it has not read yet when a client hangs up: the round trip
  // makes sure it has read them all, unless it has stopped answering.
  if (!lost() && !unanswered_) roundtripWithin(kLastWait);
  seat_.reset();
  // The compositor forgets a client's objects with its connection.
  for (const Global& global : globals_) {
    if (global.proxy != nullptr) wl_proxy_destroy(static_cast<wl_proxy*>(global.proxy));
  }
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

void Connection::globalAdded(uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    // The first seat: a desktop has one, and the protocols take the seat only as a suggestion.
    if (seat_ != nullptr) return;
    uint32_t bound = std::min(version, kSeatVersion);
    auto* seat =
        static_cast<wl_seat*>(wl_registry_bind(registry_, name, &wl_seat_interface, bound));
    seat_ = std::make_unique<Seat>(seat, bound, keymaps_, observer_);
    return;
  }
  for (Global& global : globals_) {
    const WantedGlobal& wanted = global.wanted;
    if (std::strcmp(interface, wanted.interface->name) != 0) continue;
    if (global.proxy != nullptr || version < wanted.oldest) break;
    global.version = std::min(version, wanted.newest);
    global.proxy = wl_registry_bind(registry_, name, wanted.interface, global.version);
    break;
  }
  if (observer_ != nullptr) observer_->globalAdded(registry_, name, interface, version);
}

void Connection::globalRemoved(uint32_t name) {
  if (observer_ != nullptr) observer_->globalRemoved(name);
}

void* Connection::boundGlobal(const wl_interface& interface) const {
  for (const Global& global : globals_) {
    if (global.wanted.interface == &interface) return global.proxy;
  }
  return nullptr;
}

uint32_t Connection::globalVersion(const wl_interface& interface) const {
  for (const Global& global : globals_) {
    if (global.wanted.interface == &interface) return global.version;
  }
  return 0;
}

bool Connection::lost() const { return lost_ || wl_display_get_error(display_) != 0; }

bool Connection::send() { return flushUntil(std::nullopt); }

bool Connection::flushUntil(std::optional<double> deadline) {
  if (lost()) return false;
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      lost_ = true;
      return false;
    }
    // The compositor has not read what came before: wait for room, reading what it sends. A stop
    // bounds the wait, and what is left unsent stays with the library.
    if (backend::waitFor(wl_display_get_fd(display_), POLLOUT | POLLIN, deadline) !=
        backend::WaitResult::ready) {
      return false;
    }
    readWithoutWaiting();
  }
  readWithoutWaiting();
  return !lost();
}

void Connection::readNews() {
  if (!lost()) readWithoutWaiting();
}

// The compositor tells every client of changes (outputs, keymaps); unread, its messages would
// pile up. Everything the socket holds is read, not one read's worth: a compositor that has gone
// leaves its hang-up behind the last messages it sent, and the hang-up is what says it is lost.
void Connection::readWithoutWaiting() {
  for (;;) {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return;
    }
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&socket, 1, 0) <= 0) {
      wl_display_cancel_read(display_);
      break;
    }
    // A hang-up reads as the connection's error, which ends the reading.
    if (wl_display_read_events(display_) < 0) break;
    if (wl_display_dispatch_pending(display_) < 0) return;
  }
  wl_display_dispatch_pending(display_);
}

bool Connection::roundtrip() { return roundtripUntil(std::nullopt); }

bool Connection::roundtripWithin(double limit) {
  return roundtripUntil(backend::monotonicSeconds() + limit);
}

bool Connection::roundtripUntil(std::optional<double> deadline) {
  if (lost()) return false;
  bool answered = false;
  static constexpr wl_callback_listener kDone{
      [](void* data, wl_callback* /*callback*/, uint32_t /*serial*/) {
        *static_cast<bool*>(data) = true;
      }};
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kDone, &answered);
  if (flushUntil(deadline)) {
    while (!answered && !lost()) {
      bool failed = false;
      while (!failed && wl_display_prepare_read(display_) != 0) {
        failed = wl_display_dispatch_pending(display_) < 0;
      }
      if (failed) break;
      if (answered) {
        wl_display_cancel_read(display_);
        break;
      }
      // A stop bounds the wait too: an answer that has not come by then is not waited for.
      if (backend::waitFor(wl_display_get_fd(display_), POLLIN, deadline) !=
          backend::WaitResult::ready) {
        wl_display_cancel_read(display_);
        break;
      }
      if (wl_display_read_events(display_) < 0) lost_ = true;
      wl_display_dispatch_pending(display_);
    }
  }
  wl_callback_destroy(callback);
  if (deadline) unanswered_ = !answered;
  if (!answered && !deadline) lost_ = true;
  return answered;
}

}  // namespace input_relay::wayland_client
