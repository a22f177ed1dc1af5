// The relay's connection to KWin (platform/wayland_client below it): its fake input, which it
// offers only to the programs a desktop file names (X-KDE-Wayland-Interfaces), and the keymap of
// its seat's keyboard, through which it reads every key the relay posts.
#ifndef INPUT_RELAY_PLATFORM_KDE_CONNECTION_H_
#define INPUT_RELAY_PLATFORM_KDE_CONNECTION_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/wayland_client/connection.h"
#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

class Connection final : public wayland_client::Observer {
 public:
  // None unless WAYLAND_DISPLAY names a compositor that offers this program the fake input in a
  // version with keys (4 or later; the relay binds up to 6); `why` then says what stopped it.
  static std::unique_ptr<Connection> open(Unreachable& why);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  org_kde_kwin_fake_input* fakeInput() const { return fakeInput_; }
  // Whether KWin types keysyms itself (version 6), those its keymap lacks included.
  bool typesKeysyms() const;

  // The keymap the seat's keyboard last announced; null while it has announced none. It changes
  // when the compositor's layout does: keymapGeneration() counts the keymaps received.
  xkb_keymap* keymap() const { return client_->seat().keymap(); }
  uint64_t keymapGeneration() const { return client_->seat().keymapGeneration(); }

  bool send() { return client_->send(); }
  bool roundtrip() { return client_->roundtrip(); }
  bool roundtripWithin(double limit) { return client_->roundtripWithin(limit); }
  bool lost() const { return client_->lost(); }

 private:
  Connection() = default;

  void globalAdded(wl_registry* registry, uint32_t name, std::string_view interface,
                   uint32_t version) override;

  std::unique_ptr<wayland_client::Connection> client_;
  org_kde_kwin_fake_input* fakeInput_ = nullptr;
  bool kwin_ = false;  // the compositor offers a global that only KWin offers
};

}  // namespace input_relay::kde

#endif  // INPUT_RELAY_PLATFORM_KDE_CONNECTION_H_
