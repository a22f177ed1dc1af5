#include "platform/wlroots/connection.h"

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/wayland_client/clock.h"
#include "wayland_protocols/virtual_keyboard_unstable_v1.h"
#include "wayland_protocols/virtual_pointer_unstable_v1.h"
#include "wayland_protocols/xdg_output_unstable_v1.h"

namespace input_relay::wlroots {

namespace {

// The versions the relay speaks: every request it makes exists in them.
constexpr uint32_t kOutputVersion = 2;  // scale and done
constexpr uint32_t kVirtualDeviceVersion = 1;
constexpr uint32_t kXdgOutputVersion = 1;

}  // namespace

// The outputs' events, handed to the output they describe.
struct OutputListeners {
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
  static constexpr wl_output_listener kOutput{geometry, mode, done, scale, name, description};

  static void logicalPosition(void* data, zxdg_output_v1* /*output*/, int32_t x, int32_t y) {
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

std::optional<Box> Connection::Output::box() const {
  if (logical && logical->width > 0 && logical->height > 0) return logical;
  if (modeWidth <= 0 || modeHeight <= 0) return std::nullopt;
  // Without xdg-output: the mode, turned as the output is and divided by its whole-number scale.
  bool quarterTurn = (transform & 1) != 0;
  double width = quarterTurn ? modeHeight : modeWidth;
  double height = quarterTurn ? modeWidth : modeHeight;
  double factor = std::max(scale, 1);
  return Box{static_cast<double>(x), static_cast<double>(y), width / factor, height / factor};
}

std::unique_ptr<Connection> Connection::open(std::string_view keymapMark, Unreachable& why) {
  static constexpr std::array<wayland_client::WantedGlobal, 2> kWanted{{
      {&zwlr_virtual_pointer_manager_v1_interface, 1, kVirtualDeviceVersion},
      {&zwp_virtual_keyboard_manager_v1_interface, 1, kVirtualDeviceVersion},
  }};
  std::unique_ptr<Connection> connection(new Connection);
  connection->keymapMark_ = keymapMark;
  connection->client_ = wayland_client::Connection::open(
      kWanted, wayland_client::KeymapUse::textOnly, why, connection.get());
  if (!connection->client_) return nullptr;
  connection->pointerManager_ = connection->client_->global<zwlr_virtual_pointer_manager_v1>(
      zwlr_virtual_pointer_manager_v1_interface);
  connection->keyboardManager_ = connection->client_->global<zwp_virtual_keyboard_manager_v1>(
      zwp_virtual_keyboard_manager_v1_interface);
  std::string missing;
  for (const auto& [bound, interface] : {std::pair{connection->pointerManager_ != nullptr,
                                                   &zwlr_virtual_pointer_manager_v1_interface},
                                         std::pair{connection->keyboardManager_ != nullptr,
                                                   &zwp_virtual_keyboard_manager_v1_interface}}) {
    if (bound) continue;
    if (!missing.empty()) missing += ", ";
    missing += interface->name;
  }
  if (!missing.empty()) {
    why = {
        connection->devicesHandledApart_ ? Obstacle::mirWithoutDevices : Obstacle::noVirtualDevices,
        missing};
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  if (!client_) return;
  for (const auto& output : outputs_) forget(*output);
  outputs_.clear();
  if (xdgOutputManager_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputManager_);
  // Last, the bounded wait for the compositor to take every request.
  client_.reset();
}

void Connection::globalAdded(wl_registry* registry, uint32_t name, std::string_view interface,
                             uint32_t version) {
  if (interface == "mir_shell_v1") {
    devicesHandledApart_ = true;
  } else if (interface == zxdg_output_manager_v1_interface.name) {
    if (xdgOutputManager_ != nullptr) return;
    xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
        registry, name, &zxdg_output_manager_v1_interface, std::min(version, kXdgOutputVersion)));
    for (auto& output : outputs_) describeOutput(*output);
  } else if (interface == wl_output_interface.name) {
    auto output = std::make_unique<Output>();
    output->name = name;
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    // Without the done event, the first round trip brings all there is.
    output->described = version < 2;
    wl_output_add_listener(output->output, &OutputListeners::kOutput, output.get());
    describeOutput(*output);
    outputs_.push_back(std::move(output));
  }
}

void Connection::describeOutput(Output& output) {
  if (xdgOutputManager_ == nullptr || output.xdgOutput != nullptr) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &OutputListeners::kXdgOutput, &output);
}

void Connection::forget(Output& output) {
  if (output.xdgOutput != nullptr) zxdg_output_v1_destroy(output.xdgOutput);
  wl_output_destroy(output.output);
}

void Connection::globalRemoved(uint32_t name) {
  auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                           [name](const auto& output) { return output->name == name; });
  if (gone == outputs_.end()) return;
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
    double right = std::max(all->x + all->width, box->x + box->width);
    double bottom = std::max(all->y + all->height, box->y + box->height);
    all->x = std::min(all->x, box->x);
    all->y = std::min(all->y, box->y);
    all->width = right - all->x;
    all->height = bottom - all->y;
  }
  return all;
}

void Connection::readNews() {
  client_->readNews();
  bool undescribed = std::any_of(outputs_.begin(), outputs_.end(),
                                 [](const auto& output) { return !output->described; });
  if (undescribed) client_->roundtrip();
}

bool Connection::takeForeignKeymap() { return std::exchange(foreignKeymap_, false); }

void Connection::pace(size_t requests) {
  double now = backend::monotonicSeconds();
  double readyAt = pace_.readyAt(requests, now);
  if (readyAt > now) {
    send();
    wayland_client::waitUntil(readyAt);
  }
  pace_.spend(requests);
}

void Connection::keymapAnnounced(std::string_view text) {
  if (text.find(keymapMark_) == std::string_view::npos) foreignKeymap_ = true;
}

}  // namespace input_relay::wlroots
