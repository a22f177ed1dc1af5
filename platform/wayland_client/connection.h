// The Wayland client below the Linux backends that speak to a compositor (wlroots, KWin, and
// mutter's layout reader): the connection with round trips that a frozen compositor cannot make
// endless, sending that never loses a request to a full socket, reading what the compositor sent
// without waiting, the globals a backend asks for by name and version, and the seat (seat.h).
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CONNECTION_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CONNECTION_H_

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/reachability.h"
#include "platform/wayland_client/seat.h"

namespace input_relay::wayland_client {

// How long the relay waits at its end for the compositor to take its last requests (seconds).
inline constexpr double kLastWait = 1.5;

// A global a backend asks for: the first the compositor announces of `interface`, bound in the
// newest version that both speak, and left alone when the compositor's is older than `oldest`.
struct WantedGlobal {
  const wl_interface* interface;
  uint32_t oldest;
  uint32_t newest;
};

// What a backend hears of the compositor beyond the globals it asked for.
class Observer {
 public:
  virtual ~Observer() = default;
  // Every global the compositor announces but the seat (outputs come and go this way), which the
  // observer may bind itself through `registry`, and its removal.
  virtual void globalAdded(wl_registry* /*registry*/, uint32_t /*name*/,
                           std::string_view /*interface*/, uint32_t /*version*/) {}
  virtual void globalRemoved(uint32_t /*name*/) {}
  // The text of every keymap the seat's keyboard announces.
  virtual void keymapAnnounced(std::string_view /*text*/) {}
};

class Connection {
 public:
  // None unless WAYLAND_DISPLAY names a compositor that offers a seat; `why` then says what
  // stopped it. Once open, the wanted globals it offers are bound, the seat has told its devices,
  // and its keyboard its keymap. `observer`, if any, must outlive the connection.
  static std::unique_ptr<Connection> open(std::span<const WantedGlobal> wanted, KeymapUse keymaps,
                                          Unreachable& why, Observer* observer = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The global bound for `interface` (one of the wanted), null when the compositor offers none
  // in a version the backend speaks.
  template <class Proxy>
  Proxy* global(const wl_interface& interface) const {
    return static_cast<Proxy*>(boundGlobal(interface));
  }
  // The version the global of `interface` was bound in; 0 when it is not bound.
  uint32_t globalVersion(const wl_interface& interface) const;
  Seat& seat() { return *seat_; }
  const Seat& seat() const { return *seat_; }

  // Hands every request made so far to the compositor, waiting while its socket is full, and reads
  // what it sent meanwhile. False once the connection is lost.
  bool send();
  // Returns once the compositor has handled every request made so far.
  bool roundtrip();
  // As roundtrip, but gives up after `limit` seconds: false then, and the connection is left
  // alone. The relay's last wait, which a frozen compositor must not make endless.
  bool roundtripWithin(double limit);
  // Reads what the compositor has sent without waiting for more.
  void readNews();
  bool lost() const;

 private:
  struct Global {
    WantedGlobal wanted;
    void* proxy = nullptr;
    uint32_t version = 0;
  };

  Connection() = default;
  void* boundGlobal(const wl_interface& interface) const;
  void globalAdded(uint32_t name, const char* interface, uint32_t version);
  void globalRemoved(uint32_t name);
  // Hands over the requests made so far, waiting for room until `deadline`
  // (backend::monotonicSeconds()) at most.
  bool flushUntil(std::optional<double> deadline);
  // The one round trip: until the compositor answers, or until `deadline` if there is one.
  bool roundtripUntil(std::optional<double> deadline);
  void readWithoutWaiting();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;
  std::unique_ptr<Seat> seat_;
  KeymapUse keymaps_ = KeymapUse::compiled;
  Observer* observer_ = nullptr;
  bool unanswered_ = false;  // a bounded round trip ran out of time
  bool lost_ = false;

  friend struct RegistryListener;
};

}  // namespace input_relay::wayland_client

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_CONNECTION_H_
