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

std::unique_ptr<Connection> Connection::open() {
  static constexpr std::array<wayland_client::WantedGlobal, 1> kWanted{{
      {&org_kde_kwin_fake_input_interface, kFakeInputVersion, kFakeInputVersion},
  }};
  std::unique_ptr<Connection> connection(new Connection);
  connection->client_ =
      wayland_client::Connection::open(kWanted, wayland_client::KeymapUse::compiled);
  if (!connection->client_) return nullptr;
  connection->fakeInput_ =
      connection->client_->global<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface);
  if (connection->fakeInput_ == nullptr) return nullptr;
  // KWin takes no input of a client before this.
  org_kde_kwin_fake_input_authenticate(connection->fakeInput_, kApplication, kReason);
  if (!connection->roundtrip()) return nullptr;
  return connection;
}

}  // namespace input_relay::kde
