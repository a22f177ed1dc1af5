#include "platform/gnome/session.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstring>
#include <optional>
#include <utility>

#include "platform/linux/keymap_file.h"
#include "platform/linux/waiting.h"

namespace input_relay::gnome {

namespace {

constexpr const char* kRemoteDesktopName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kRemoteDesktopSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCastName = "org.gnome.Mutter.ScreenCast";
constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kScreenCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kDisplayConfigName = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";

// SetKeymap's options: a keymap of xkb (type 0) in its text format (1), handed over as a file.
constexpr uint32_t kKeymapTypeXkb = 0;
constexpr uint32_t kXkbKeymapFormatText = 1;

// Mutter handles a session's calls in order and answers none that the relay does not ask about.
// Unasked, a long text would be handed to the bus far faster than mutter types it, and whatever
// comes after it (the letting-go after a stop above all) would wait behind all of it. Every so many
// calls, one asks for an answer, and the next that asks waits for it first: mutter is never more
// than twice this many calls behind.
constexpr uint32_t kCallsPerAnswer = 64;

struct BusError {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, which is a C compound literal
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
};

struct MessageRef {
  sd_bus_message* message = nullptr;
  MessageRef() = default;
  ~MessageRef() { sd_bus_message_unref(message); }
  MessageRef(const MessageRef&) = delete;
  MessageRef& operator=(const MessageRef&) = delete;
};

// The object path a call answered with; empty when it failed.
std::string pathOf(sd_bus_message* reply) {
  const char* path = nullptr;
  if (sd_bus_message_read(reply, "o", &path) < 0 || path == nullptr) return {};
  return path;
}

}  // namespace

// Mutter's signals, handed to the session they concern.
struct Signals {
  static int monitorsChanged(sd_bus_message* /*message*/, void* data, sd_bus_error* /*error*/) {
    static_cast<Session*>(data)->monitorsChanged_ = true;
    return 0;
  }
  static int closed(sd_bus_message* /*message*/, void* data, sd_bus_error* /*error*/) {
    auto* session = static_cast<Session*>(data);
    if (!session->closed_) session->closedByMutter_ = true;
    session->closed_ = true;
    return 0;
  }
};

std::unique_ptr<Session> Session::open(Unreachable& why) {
  std::unique_ptr<Session> session(new Session);
  if (int failure = sd_bus_open_user(&session->bus_); failure < 0) {
    why = {Obstacle::noSessionBus, std::strerror(-failure)};
    return nullptr;
  }
  BusError error;
  MessageRef reply;
  // Asked first so that a bus without mutter does not start one on demand.
  if (int failure = sd_bus_call_method(
          session->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", &error.error, &reply.message, "s", kRemoteDesktopName);
      failure < 0) {
    why = {Obstacle::noSessionBus, std::strerror(-failure)};
    return nullptr;
  }
  int present = 0;
  if (sd_bus_message_read(reply.message, "b", &present) < 0 || present == 0) {
    why = {Obstacle::noMutter, {}};
    return nullptr;
  }
  if (!session->start()) {
    why = {Obstacle::sessionRefused, session->refusal_};
    return nullptr;
  }
  return session;
}

Session::~Session() {
  sd_bus_slot_unref(answer_);
  sd_bus_slot_unref(monitorsSlot_);
  sd_bus_slot_unref(closedSlot_);
  if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

bool Session::start() {
  BusError error;
  MessageRef created;
  if (sd_bus_call_method(bus_, kRemoteDesktopName, kRemoteDesktopPath, kRemoteDesktopName,
                         "CreateSession", &error.error, &created.message, "") < 0) {
    if (error.error.message != nullptr) refusal_ = error.error.message;
    return false;
  }
  remoteDesktop_ = pathOf(created.message);
  if (remoteDesktop_.empty()) return false;
  char* id = nullptr;
  if (sd_bus_get_property_string(bus_, kRemoteDesktopName, remoteDesktop_.c_str(),
                                 kRemoteDesktopSession, "SessionId", &error.error, &id) < 0) {
    return false;
  }
  std::string sessionId = id;
  free(id);  // NOLINT(cppcoreguidelines-no-malloc): sd-bus allocates it with malloc
  MessageRef cast;
  if (sd_bus_call_method(bus_, kScreenCastName, kScreenCastPath, kScreenCastName, "CreateSession",
                         &error.error, &cast.message, "a{sv}", 1, "remote-desktop-session-id", "s",
                         sessionId.c_str()) < 0) {
    return false;
  }
  screenCast_ = pathOf(cast.message);
  if (screenCast_.empty()) return false;
  sd_bus_match_signal(bus_, &closedSlot_, kRemoteDesktopName, remoteDesktop_.c_str(),
                      kRemoteDesktopSession, "Closed", Signals::closed, this);
  sd_bus_match_signal(bus_, &monitorsSlot_, kDisplayConfigName, kDisplayConfigPath,
                      kDisplayConfigName, "MonitorsChanged", Signals::monitorsChanged, this);
  if (!readMonitors()) return false;
  MessageRef description;
  const char* xml = nullptr;
  if (sd_bus_call_method(bus_, kRemoteDesktopName, remoteDesktop_.c_str(),
                         "org.freedesktop.DBus.Introspectable", "Introspect", &error.error,
                         &description.message, "") >= 0 &&
      sd_bus_message_read(description.message, "s", &xml) >= 0 && xml != nullptr) {
    offersKeymaps_ = std::strstr(xml, "\"SetKeymap\"") != nullptr;
  }
  MessageRef started;
  return sd_bus_call_method(bus_, kRemoteDesktopName, remoteDesktop_.c_str(), kRemoteDesktopSession,
                            "Start", &error.error, &started.message, "") >= 0;
}

// Records a stream of every monitor that has none yet; the streams of monitors that are gone go
// with the session.
bool Session::readMonitors() {
  BusError error;
  MessageRef state;
  if (sd_bus_call_method(bus_, kDisplayConfigName, kDisplayConfigPath, kDisplayConfigName,
                         "GetCurrentState", &error.error, &state.message, "") < 0) {
    return false;
  }
  std::optional<std::vector<Monitor>> current = monitorsOf(state.message);
  if (!current) return false;
  for (Monitor& monitor : *current) {
    for (const Monitor& known : monitors_) {
      if (known.connector == monitor.connector) monitor.stream = known.stream;
    }
    if (!monitor.stream.empty()) continue;
    MessageRef recorded;
    BusError recordError;
    if (sd_bus_call_method(bus_, kScreenCastName, screenCast_.c_str(), kScreenCastSession,
                           "RecordMonitor", &recordError.error, &recorded.message, "sa{sv}",
                           monitor.connector.c_str(), 0) < 0) {
      continue;
    }
    monitor.stream = pathOf(recorded.message);
  }
  std::erase_if(*current, [](const Monitor& monitor) { return monitor.stream.empty(); });
  monitors_ = std::move(*current);
  return true;
}

const std::vector<Monitor>& Session::monitors() {
  process();
  if (monitorsChanged_ && !lost()) {
    monitorsChanged_ = false;
    readMonitors();
  }
  return monitors_;
}

void Session::send(sd_bus_message* message) {
  if (++callsSinceAnswer_ >= kCallsPerAnswer) {
    callsSinceAnswer_ = 0;
    awaitAnswer();
    ask(message);
  } else {
    // An input call that fails changes nothing: its answer is not worth waiting for.
    sd_bus_message_set_expect_reply(message, 0);
    int sent = sd_bus_send(bus_, message, nullptr);
    if (sent == -ENOBUFS && drain()) sd_bus_send(bus_, message, nullptr);
  }
  sd_bus_message_unref(message);
}

bool Session::ask(sd_bus_message* message) {
  auto onAnswer = [](sd_bus_message* /*reply*/, void* data, sd_bus_error* /*error*/) {
    static_cast<Session*>(data)->answerPending_ = false;
    return 0;
  };
  answer_ = sd_bus_slot_unref(answer_);
  int sent = sd_bus_call_async(bus_, &answer_, message, onAnswer, this, 0);
  if (sent == -ENOBUFS && drain()) {
    sent = sd_bus_call_async(bus_, &answer_, message, onAnswer, this, 0);
  }
  answerPending_ = sent >= 0;
  return answerPending_;
}

void Session::awaitAnswer() {
  // An error or the call's timeout answers too.
  while (answerPending_ && sd_bus_is_open(bus_) > 0) {
    int progress = sd_bus_process(bus_, nullptr);
    if (progress < 0) break;
    if (progress == 0 && answerPending_ && !waitForBus()) break;
  }
  answerPending_ = false;
  answer_ = sd_bus_slot_unref(answer_);
}

// One of the session's Notify calls, which mutter answers only when asked (send).
template <class... Values>
void Session::notify(const char* method, const char* types, Values... values) {
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_method_call(bus_, &message, kRemoteDesktopName, remoteDesktop_.c_str(),
                                     kRemoteDesktopSession, method) < 0) {
    return;
  }
  sd_bus_message_append(message, types, values...);
  send(message);
}

void Session::motionAbsolute(const std::string& stream, double x, double y) {
  notify("NotifyPointerMotionAbsolute", "sdd", stream.c_str(), x, y);
}

void Session::motionRelative(double dx, double dy) {
  notify("NotifyPointerMotionRelative", "dd", dx, dy);
}

void Session::button(int32_t code, Press state) {
  notify("NotifyPointerButton", "ib", code, state == Press::pressed ? 1 : 0);
}

void Session::axis(double dx, double dy, uint32_t flags) {
  notify("NotifyPointerAxis", "ddu", dx, dy, flags);
}

void Session::axisDiscrete(uint32_t axis, int32_t steps) {
  notify("NotifyPointerAxisDiscrete", "ui", axis, steps);
}

void Session::keycode(uint32_t code, Press state) {
  notify("NotifyKeyboardKeycode", "ub", code, state == Press::pressed ? 1 : 0);
}

void Session::keysym(uint32_t keysym, Press state) {
  notify("NotifyKeyboardKeysym", "ub", keysym, state == Press::pressed ? 1 : 0);
}

bool Session::setKeymap(const std::string& text) {
  if (lost()) return false;
  KeymapFile file(text);
  if (file.fd() < 0) return false;
  BusError error;
  MessageRef reply;
  int called = sd_bus_call_method(
      bus_, kRemoteDesktopName, remoteDesktop_.c_str(), kRemoteDesktopSession, "SetKeymap",
      &error.error, &reply.message, "a{sv}", 3, "keymap-type", "u", kKeymapTypeXkb,
      "xkb-keymap-format", "u", kXkbKeymapFormatText, "xkb-keymap", "h", file.fd());
  return called >= 0;
}

void Session::resetKeymap() {
  if (lost()) return;
  BusError error;
  MessageRef reply;
  sd_bus_call_method(bus_, kRemoteDesktopName, remoteDesktop_.c_str(), kRemoteDesktopSession,
                     "SetKeymap", &error.error, &reply.message, "a{sv}", 0);
}

void Session::flush() {
  if (bus_ == nullptr) return;
  drain();
  process();
}

// sd_bus_flush and sd_bus_call wait in a loop of their own, which a stop request cannot end.
bool Session::waitForBus() {
  int events = sd_bus_get_events(bus_);
  if (events < 0) return false;
  uint64_t timeout = UINT64_MAX;
  std::optional<double> deadline;
  // An absolute time on CLOCK_MONOTONIC, the clock of the backends' waits.
  if (sd_bus_get_timeout(bus_, &timeout) >= 0 && timeout != UINT64_MAX) {
    deadline = static_cast<double>(timeout) / 1e6;
  }
  return backend::waitFor(sd_bus_get_fd(bus_), static_cast<short>(events), deadline) !=
         backend::WaitResult::stopped;
}

bool Session::drain() {
  while (sd_bus_is_open(bus_) > 0) {
    int progress = sd_bus_process(bus_, nullptr);
    if (progress < 0) return false;
    if (progress > 0) continue;
    int events = sd_bus_get_events(bus_);
    if (events < 0) return false;
    if ((events & POLLOUT) == 0) return true;
    if (!waitForBus()) return false;
  }
  return false;
}

void Session::process() {
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
}

void Session::stop() {
  if (lost()) return;
  // Before the call: the session's Closed signal that answers it is no loss.
  closed_ = true;
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_method_call(bus_, &message, kRemoteDesktopName, remoteDesktop_.c_str(),
                                     kRemoteDesktopSession, "Stop") < 0) {
    return;
  }
  bool asked = ask(message);
  sd_bus_message_unref(message);
  if (asked) awaitAnswer();
}

bool Session::reopen() {
  sd_bus_slot_unref(closedSlot_);
  sd_bus_slot_unref(monitorsSlot_);
  closedSlot_ = nullptr;
  monitorsSlot_ = nullptr;
  monitors_.clear();
  monitorsChanged_ = false;
  closed_ = false;
  closedByMutter_ = false;
  if (start()) return true;
  closed_ = true;
  return false;
}

bool Session::lost() { return closed_ || sd_bus_is_open(bus_) <= 0; }

}  // namespace input_relay::gnome
