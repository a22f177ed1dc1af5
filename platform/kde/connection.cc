#include "platform/kde/connection.h"

#include <array>

#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// The first version with keys, which the relay posts by their evdev codes; the first whose
// destructor makes KWin let go of what the device holds; the first that types keysyms.
constexpr uint32_t kFakeInputKeys = 4;
constexpr uint32_t kFakeInputDestroy = 5;
constexpr uint32_t kFakeInputKeysyms = 6;

// What the relay tells KWin of itself; KWin may show it to the user.
constexpr const char* kApplication = "input-relay";
constexpr const char* kReason = "Post the pointer, wheel, key and text input its controller sends";

}  // namespace

std::unique_ptr<Connection> Connection::open(Unreachable& why) {
  static constexpr std::array<wayland_client::WantedGlobal, 1> kWanted{{
      {&org_kde_kwin_fake_input_interface, kFakeInputKeys, kFakeInputKeysyms},
  }};
  std::unique_ptr<Connection> connection(new Connection);
  connection->client_ = wayland_client::Connection::open(
      kWanted, wayland_client::KeymapUse::compiled, why, connection.get());
  if (!connection->client_) return nullptr;
  connection->fakeInput_ =
      connection->client_->global<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface);
  if (connection->fakeInput_ == nullptr) {
    why = {connection->kwin_ ? Obstacle::kwinNotAuthorised : Obstacle::notKwin, {}};
    return nullptr;
  }
  // KWin that types keysyms needs no keymap of the relay's, and changes its own for every keysym
  // it lacks: the relay compiles none there, which would cost it a keymap per character.
  if (connection->typesKeysyms()) {
    connection->client_->seat().setKeymapUse(wayland_client::KeymapUse::textOnly);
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
  // The request alone, without the proxy's end, which the client layer sees to after its last
  // round trip: KWin lets go of whatever the device still holds.
  if (fakeInput_ != nullptr &&
      client_->globalVersion(org_kde_kwin_fake_input_interface) >= kFakeInputDestroy) {
    wl_proxy_marshal_flags(reinterpret_cast<wl_proxy*>(fakeInput_), ORG_KDE_KWIN_FAKE_INPUT_DESTROY,
                           nullptr, wl_proxy_get_version(reinterpret_cast<wl_proxy*>(fakeInput_)),
                           0);
  }
}

bool Connection::typesKeysyms() const {
  return client_->globalVersion(org_kde_kwin_fake_input_interface) >= kFakeInputKeysyms;
}

// KWin shows its fake input only to the programs a desktop file names, and nothing else of it
// tells a program that it is not one of them; so KWin is known by globals it offers every client
// and no other compositor offers (the server-decoration and idle globals of KDE's name are
// offered by wlroots compositors too).
void Connection::globalAdded(wl_registry* /*registry*/, uint32_t /*name*/,
                             std::string_view interface, uint32_t /*version*/) {
  for (std::string_view kwinOnly :
       {"kde_output_device_v2", "org_kde_kwin_outputdevice", "org_kde_plasma_shell",
        "org_kde_plasma_virtual_desktop_management"}) {
    if (interface == kwinOnly) kwin_ = true;
  }
}

}  // namespace input_relay::kde
