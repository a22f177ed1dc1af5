#include "platform/kde/connection.h"

#include <array>

#include "wayland_protocols/fake_input.h"

namespace input_relay::kde {

namespace {

// The first version with keys, which the relay posts by their evdev codes.
constexpr uint32_t kFakeInputVersion = 4;

// What the relay tells KWin of itself; KWin may show it to the user.
constexpr const char* kApplication = "input-relay";
constexpr const char* kReason = "Post the pointer, wheel, key and text input its controller sends";

}  // namespace

std::unique_ptr<Connection> Connection::open(Unreachable& why) {
  static constexpr std::array<wayland_client::WantedGlobal, 1> kWanted{{
      {&org_kde_kwin_fake_input_interface, kFakeInputVersion, kFakeInputVersion},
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
  // KWin takes no input of a client before this.
  org_kde_kwin_fake_input_authenticate(connection->fakeInput_, kApplication, kReason);
  if (!connection->roundtrip()) {
    why = {Obstacle::devicesRefused, {}};
    return nullptr;
  }
  return connection;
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
