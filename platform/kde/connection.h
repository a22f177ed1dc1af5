// The relay's connection to KWin: its fake input, which it offers only to the programs a desktop
// file names (X-KDE-Wayland-Interfaces), and the keymap of its seat's keyboard, through which it
// reads every key the relay posts.
#ifndef INPUT_RELAY_PLATFORM_KDE_CONNECTION_H_
#define INPUT_RELAY_PLATFORM_KDE_CONNECTION_H_

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>

#include "platform/reachability.h"
#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

class Connection {
 public:
  // None unless WAYLAND_DISPLAY names a compositor that offers this program the fake input in a
  // version with keys (4); `why` then says what stopped it.
  static std::unique_ptr<Connection> open(Unreachable& why);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  org_kde_kwin_fake_input* fakeInput() const { return fakeInput_; }

  // The keymap the seat's keyboard last announced; null while it has announced none. It changes
  // when the compositor's layout does: keymapGeneration() counts the keymaps received.
  xkb_keymap* keymap() const { return keymap_; }
  uint32_t keymapGeneration() const { return keymapGeneration_; }

  // Hands every request made so far to the compositor, waiting while its socket is full, and reads
  // what it sent meanwhile. False once the connection is lost.
  bool send();
  // Returns once the compositor has handled every request made so far.
  bool roundtrip();
  bool lost() const;

 private:
  Connection() = default;
  void bindGlobal(uint32_t name, const char* interface, uint32_t version);
  void seatCapabilities(uint32_t capabilities);
  void keymapReceived(uint32_t format, int fd, uint32_t size);
  void readWithoutWaiting();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  org_kde_kwin_fake_input* fakeInput_ = nullptr;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  uint32_t keymapGeneration_ = 0;
  bool kwin_ = false;  // the compositor offers a global that only KWin offers
  bool lost_ = false;

  friend struct Listeners;
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_CONNECTION_H_
