/*
 * Connects to a Wayland compositor as a client, binds the globals the relay needs and keeps track
 * of the outputs. In open, two round trips bring the globals to bindGlobal and the first
 * descriptions to the callbacks in Listeners, which write into the Connection or Output they were
 * registered with. Those callbacks run only while the library dispatches, so what the compositor
 * announces takes effect during a method that reads or makes a round trip. Once lost_ is set it
 * stays set, and sending, reading news and round trips then give up at once.
 */
#include "platform/wayland/connection.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/wayland/clock.h"
#include "wayland_protocols/virtual_keyboard_unstable_v1.h"
#include "wayland_protocols/virtual_pointer_unstable_v1.h"
#include "wayland_protocols/xdg_output_unstable_v1.h"

namespace input_relay::wayland {

namespace {

// The versions the relay speaks: every request it makes exists in them.
constexpr uint32_t kSeatVersion = 1;
constexpr uint32_t kOutputVersion = 2;  // scale and done
constexpr uint32_t kVirtualDeviceVersion = 1;
constexpr uint32_t kXdgOutputVersion = 1;

// The library reports a lost connection on standard error, which belongs to the relay's parent:
// the relay reports it itself, as a failed event.
void dropLibraryMessage(const char* /*format*/, va_list /*arguments*/) {}

}  // namespace

// The compositor's events, handed to the connection they belong to.
struct Listeners {
  static void global(void* data, wl_registry* /*registry*/, uint32_t name, const char* interface,
                     uint32_t version) {
    static_cast<Connection*>(data)->bindGlobal(name, interface, version);
  }
  static void globalRemove(void* data, wl_registry* /*registry*/, uint32_t name) {
    static_cast<Connection*>(data)->removeGlobal(name);
  }
  static constexpr wl_registry_listener kRegistry{global, globalRemove};

  static void capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* connection = static_cast<Connection*>(data);
    connection->seatCapabilities_ = capabilities;
    bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // The keyboard serves only to receive keymaps, so none is made without a mark to tell them
    // apart by. The null check keeps a repeated announcement from making a second one.
    if (keyboard && connection->keyboard_ == nullptr && !connection->keymapMark_.empty()) {
      connection->keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(connection->keyboard_, &kKeyboard, connection);
    }
  }
  static void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
  static constexpr wl_seat_listener kSeat{capabilities, seatName};

  static void keymap(void* data, wl_keyboard* /*keyboard*/, uint32_t format, int32_t fd,
                     uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
      static_cast<Connection*>(data)->keymapArrived(fd, size);
    }
    // The descriptor is the receiver's to close whatever the format; otherwise each keymap
    // announced would leak one.
    close(fd);
  }
  static void enter(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                    wl_surface* /*surface*/, wl_array* /*keys*/) {}
  static void leave(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                    wl_surface* /*surface*/) {}
  static void key(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/, uint32_t /*time*/,
                  uint32_t /*key*/, uint32_t /*state*/) {}
  static void modifiers(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                        uint32_t /*depressed*/, uint32_t /*latched*/, uint32_t /*locked*/,
                        uint32_t /*group*/) {}
  // The null entry is repeat_info, which a seat's keyboard sends from version 4 on; the seat is
  // bound at version 1, so it is not called.
  static constexpr wl_keyboard_listener kKeyboard{keymap, enter, leave, key, modifiers, nullptr};

  // The data is the Output itself. It lives behind a unique_ptr in outputs_, so its address holds
  // while the vector grows or loses other entries.
  static Connection::Output& output(void* data) { return *static_cast<Connection::Output*>(data); }
  static void geometry(void* data, wl_output* /*output*/, int32_t x, int32_t y,
                       int32_t /*physicalWidth*/, int32_t /*physicalHeight*/, int32_t /*subpixel*/,
                       const char* /*make*/, const char* /*model*/, int32_t transform) {
    output(data).x = x;
    output(data).y = y;
    output(data).transform = transform;
  }
  static void mode(void* data, wl_output* /*output*/, uint32_t flags, int32_t width, int32_t height,
                   int32_t /*refresh*/) {
    // An output may also announce modes it is not using; they must not overwrite the current size.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    output(data).modeWidth = width;
    output(data).modeHeight = height;
  }
  static void done(void* data, wl_output* /*output*/) { output(data).described = true; }
  static void scale(void* data, wl_output* /*output*/, int32_t factor) {
    output(data).scale = factor;
  }
  static void name(void* /*data*/, wl_output* /*output*/, const char* /*name*/) {}
  static void description(void* /*data*/, wl_output* /*output*/, const char* /*text*/) {}
  // The name and description events belong to version 4 of wl_output, above the version bound
  // here, but their entries are filled all the same.
  static constexpr wl_output_listener kOutput{geometry, mode, done, scale, name, description};

  static void logicalPosition(void* data, zxdg_output_v1* /*output*/, int32_t x, int32_t y) {
    // Position and size come as separate events, so each handler keeps the half the other one set.
    // Until the size is there, width and height are 0 and box falls back to the mode.
    Box box = output(data).logical.value_or(Box{});
    box.x = x;
    box.y = y;
    output(data).logical = box;
  }
  static void logicalSize(void* data, zxdg_output_v1* /*output*/, int32_t width, int32_t height) {
    Box box = output(data).logical.value_or(Box{});
    box.width = width;
    box.height = height;
    output(data).logical = box;
  }
  static void xdgDone(void* /*data*/, zxdg_output_v1* /*output*/) {}
  static constexpr zxdg_output_v1_listener kXdgOutput{logicalPosition, logicalSize, xdgDone};
};

// Prefers what xdg-output says and otherwise works the box out from the wl_output events. None
// while neither has given a positive size, so that layout leaves the output out.
std::optional<Box> Connection::Output::box() const {
  if (logical && logical->width > 0 && logical->height > 0) return logical;
  if (modeWidth <= 0 || modeHeight <= 0) return std::nullopt;
  // Without xdg-output: the mode, turned as the output is and divided by its whole-number scale.
  bool quarterTurn = (transform & 1) != 0;
  // Odd transforms are the turns by 90 and 270 degrees, flipped or not, which swap the sides: a
  // mode of 3840 by 2160 with transform 1 and scale 2 gives a box of 1080 by 1920.
  double width = quarterTurn ? modeHeight : modeWidth;
  double height = quarterTurn ? modeWidth : modeHeight;
  // Keeps a scale of 0 or less from dividing by zero or turning the size negative.
  double factor = std::max(scale, 1);
  return Box{static_cast<double>(x), static_cast<double>(y), width / factor, height / factor};
}

std::unique_ptr<Connection> Connection::open(std::string_view keymapMark, Unreachable& why) {
  // Only a compositor that the environment names: the library would otherwise try a default one.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = {Obstacle::variableUnset, "WAYLAND_DISPLAY"};
    return nullptr;
  }
  // Set before connecting, so that messages about a failed attempt are dropped too. The handler
  // holds for the whole process, not for this connection alone.
  wl_log_set_handler_client(dropLibraryMessage);
  // From here on, every early return runs the destructor, which therefore has to cope with a null
  // display and with globals that were never bound.
  std::unique_ptr<Connection> connection(new Connection);
  connection->keymapMark_ = keymapMark;
  connection->display_ = wl_display_connect(name);
  if (connection->display_ == nullptr) {
    why = {Obstacle::noServer, name};
    return nullptr;
  }
  connection->registry_ = wl_display_get_registry(connection->display_);
  wl_registry_add_listener(connection->registry_, &Listeners::kRegistry, connection.get());
  // The first round trip brings the globals, the second what the outputs say of themselves.
  if (!connection->roundtrip() || !connection->roundtrip()) {
    why = {Obstacle::noServer, name};
    return nullptr;
  }
  std::string missing;
  // Collects the interface names of all missing globals, separated by commas, so that one answer
  // names everything the compositor lacks. The xdg-output manager is not asked for, as Output::box
  // can do without it.
  auto lacks = [&](bool bound, const wl_interface& interface) {
    if (bound) return;
    if (!missing.empty()) missing += ", ";
    missing += interface.name;
  };
  lacks(connection->seat_ != nullptr, wl_seat_interface);
  lacks(connection->pointerManager_ != nullptr, zwlr_virtual_pointer_manager_v1_interface);
  lacks(connection->keyboardManager_ != nullptr, zwp_virtual_keyboard_manager_v1_interface);
  if (!missing.empty()) {
    why = {Obstacle::noVirtualDevices, missing};
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  // A compositor drops the requests it has not read yet when a client hangs up: the round trip
  // makes sure it has read them all, unless it has stopped answering.
  if (!lost() && !unanswered_) roundtripWithin(kLastWait);
  // The proxies go before the display they belong to, and each output's before the manager that
  // made its xdg-output.
  for (const auto& output : outputs_) forget(*output);
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
  if (xdgOutputManager_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputManager_);
  if (pointerManager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
  if (keyboardManager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

void Connection::bindGlobal(uint32_t name, const char* interface, uint32_t version) {
  auto bind = [&](const wl_interface* kind, uint32_t wanted) {
    // Asking for a higher version than the compositor announced is a protocol error, which would
    // end the connection; hence the lower of the two.
    return wl_registry_bind(registry_, name, kind, std::min(version, wanted));
  };
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    // The first seat: a desktop has one, and the protocols take the seat only as a suggestion.
    if (seat_ != nullptr) return;
    seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
    wl_seat_add_listener(seat_, &Listeners::kSeat, this);
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        bind(&zwlr_virtual_pointer_manager_v1_interface, kVirtualDeviceVersion));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        bind(&zwp_virtual_keyboard_manager_v1_interface, kVirtualDeviceVersion));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(
        bind(&zxdg_output_manager_v1_interface, kXdgOutputVersion));
    // Globals come in any order: outputs announced before this manager get their xdg-output now,
    // later ones get it in addOutput.
    for (auto& output : outputs_) describeOutput(*output);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    addOutput(name, version);
  }
}

void Connection::addOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<Output>();
  output->connection = this;
  output->name = name;
  output->output = static_cast<wl_output*>(
      wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, kOutputVersion)));
  // Without the done event, the first round trip brings all there is.
  output->described = version < 2;
  wl_output_add_listener(output->output, &Listeners::kOutput, output.get());
  describeOutput(*output);
  outputs_.push_back(std::move(output));
}

void Connection::describeOutput(Output& output) {
  // Does nothing without a manager or when the output has its xdg-output already, so both
  // bindGlobal and addOutput may call it without checking.
  if (xdgOutputManager_ == nullptr || output.xdgOutput != nullptr) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &Listeners::kXdgOutput, &output);
}

void Connection::forget(Output& output) {
  // The xdg-output extends the wl_output, so it goes first. The pointers are left as they are: the
  // caller must drop the Output afterwards and not use it again.
  if (output.xdgOutput != nullptr) zxdg_output_v1_destroy(output.xdgOutput);
  wl_output_destroy(output.output);
}

void Connection::removeGlobal(uint32_t name) {
  auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                           [name](const auto& output) { return output->name == name; });
  // Only outputs are looked up here; the name of any other global finds nothing and changes
  // nothing.
  if (gone == outputs_.end()) return;
  // The proxies hold the Output's address as listener data, so they are destroyed before erase
  // frees it.
  forget(**gone);
  outputs_.erase(gone);
}

std::optional<Box> Connection::layout() const {
  std::optional<Box> all;
  for (const auto& output : outputs_) {
    std::optional<Box> box = output->box();
    if (!box) continue;
    if (!all) {
      all = box;
      continue;
    }
    // The far edges are taken before x and y move, since they depend on the old corner. A 1920 by
    // 1080 output at 0,0 joined by a 1280 by 1024 one at -1280,0 gives right 1920 and bottom 1080,
    // so a box at -1280,0 of 3200 by 1080.
    double right = std::max(all->x + all->width, box->x + box->width);
    double bottom = std::max(all->y + all->height, box->y + box->height);
    all->x = std::min(all->x, box->x);
    all->y = std::min(all->y, box->y);
    all->width = right - all->x;
    all->height = bottom - all->y;
  }
  return all;
}

bool Connection::seatHasPointerAndKeyboard() const {
  // Both bits have to be set. The mask is 0 until the seat's first announcement, and each new one
  // replaces it, so the answer can change either way.
  uint32_t both = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
  return (seatCapabilities_ & both) == both;
}

// Joins failures noticed here with fatal errors the library recorded itself, such as a protocol
// error. It needs a display, which is why the destructor tests for a null one first.
bool Connection::lost() const { return lost_ || wl_display_get_error(display_) != 0; }

bool Connection::send() { return flushUntil(std::nullopt); }

// Writes out all queued requests, without limit when there is no deadline. False means either a
// lost connection or a deadline that passed; only the first sets lost_, so callers with a deadline
// must not take false for a loss.
bool Connection::flushUntil(std::optional<double> deadline) {
  if (lost()) return false;
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      lost_ = true;
      return false;
    }
    // The compositor has not read what came before: wait for room, reading what it sends.
    int wait = -1;
    if (deadline) {
      // Poll takes whole milliseconds: 0.25 seconds left become 250, and less than one millisecond
      // becomes 0, which counts as expired.
      wait = static_cast<int>(std::max(0.0, *deadline - seconds()) * 1000);
      if (wait == 0) return false;
    }
    // Waiting for input as well matters: a compositor that is itself stuck writing to this client
    // might not read until its messages are taken.
    pollfd socket{wl_display_get_fd(display_), POLLOUT | POLLIN, 0};
    if (poll(&socket, 1, wait) < 0 && errno != EINTR) {
      lost_ = true;
      return false;
    }
    readWithoutWaiting();
  }
  readWithoutWaiting();
  return !lost();
}

void Connection::readNews() {
  if (lost()) return;
  readWithoutWaiting();
  bool undescribed = std::any_of(outputs_.begin(), outputs_.end(),
                                 [](const auto& output) { return !output->described; });
  // An output that has just appeared has no done event yet. The round trip waits for its
  // description, so that layout does not work with half of it; a failure shows in lost.
  if (undescribed) roundtrip();
}

// Reports and clears in one step, so each foreign keymap is told of once, and several that came
// between two calls count as one.
bool Connection::takeForeignKeymap() { return std::exchange(foreignKeymap_, false); }

void Connection::keymapArrived(int fd, uint32_t size) {
  if (size == 0) return;
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return;
  // The view is bounded by the announced size, so the search does not depend on a terminating
  // zero.
  std::string_view text(static_cast<const char*>(data), size);
  // Only ever raises the flag: a keymap of the relay's own that follows does not hide a foreign
  // one not yet taken.
  if (text.find(keymapMark_) == std::string_view::npos) foreignKeymap_ = true;
  munmap(data, size);
}

// Outputs come and go and the compositor tells every client; unread, its messages would pile up.
void Connection::readWithoutWaiting() {
  // The library refuses to prepare a read while events are still queued, so they are dispatched
  // first. A prepared read then has to end in either a read or a cancel, as the two branches below
  // do.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return;
  }
  pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&socket, 1, 0) > 0) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
  // Reading only queues the events; the listeners run here.
  wl_display_dispatch_pending(display_);
}

bool Connection::roundtrip() {
  if (lost() || wl_display_roundtrip(display_) < 0) lost_ = true;
  return !lost_;
}

// A round trip that gives up after `limit` seconds, for a compositor that may have stopped
// answering. It sends a sync request, whose callback comes after everything sent before it has
// been handled, and polls until that callback sets `answered`.
bool Connection::roundtripWithin(double limit) {
  if (lost()) return false;
  double deadline = seconds() + limit;
  bool answered = false;
  static constexpr wl_callback_listener kDone{
      [](void* data, wl_callback* /*callback*/, uint32_t /*serial*/) {
        *static_cast<bool*>(data) = true;
      }};
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kDone, &answered);
  if (flushUntil(deadline)) {
    while (!answered && !lost()) {
      int wait = static_cast<int>(std::max(0.0, deadline - seconds()) * 1000);
      if (wait == 0) break;
      bool failed = false;
      while (!failed && wl_display_prepare_read(display_) != 0) {
        failed = wl_display_dispatch_pending(display_) < 0;
      }
      if (failed) break;
      // Dispatching in the loop above may have delivered the answer already; polling now would
      // wait for input that need not come.
      if (answered) {
        wl_display_cancel_read(display_);
        break;
      }
      pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
      if (poll(&socket, 1, wait) > 0) {
        if (wl_display_read_events(display_) < 0) lost_ = true;
      } else {
        wl_display_cancel_read(display_);
      }
      wl_display_dispatch_pending(display_);
    }
  }
  // Destroyed even when unanswered: its listener writes to a local variable, which a late answer
  // must not reach after the return.
  wl_callback_destroy(callback);
  // Remembered for the destructor, which then does not wait a second time for a compositor that is
  // silent.
  unanswered_ = !answered;
  return answered;
}

}  // namespace input_relay::wayland
