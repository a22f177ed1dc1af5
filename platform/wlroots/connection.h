// The wlroots backend's side of the connection (platform/wayland_client below it): the virtual
// device managers it binds, where the outputs lie, and whether the keymap in force is the relay's.
#ifndef INPUT_RELAY_PLATFORM_WLROOTS_CONNECTION_H_
#define INPUT_RELAY_PLATFORM_WLROOTS_CONNECTION_H_

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/wayland_client/connection.h"
#include "platform/wayland_client/pace.h"
#include "wayland_protocols/virtual_keyboard_unstable_v1.h"
#include "wayland_protocols/virtual_pointer_unstable_v1.h"
#include "wayland_protocols/xdg_output_unstable_v1.h"

namespace input_relay::wlroots {

using wayland_client::kLastWait;

// A rectangle in the compositor's logical coordinates, the space that pointer positions are in.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

class Connection final : private wayland_client::Observer {
 public:
  // None unless WAYLAND_DISPLAY names a compositor that offers a seat, the virtual pointer and the
  // virtual keyboard; `why` then says which is missing. `keymapMark` is text that only the relay's
  // own keymaps hold (see takeForeignKeymap).
  static std::unique_ptr<Connection> open(std::string_view keymapMark, Unreachable& why);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  wl_seat* seat() const { return client_->seat().proxy(); }
  zwlr_virtual_pointer_manager_v1* pointerManager() const { return pointerManager_; }
  zwp_virtual_keyboard_manager_v1* keyboardManager() const { return keyboardManager_; }

  // The smallest box around every output; none while the compositor announces no output.
  std::optional<Box> layout() const;

  bool send() { return client_->send(); }
  // Waits, when the relay has sent more than a client may be slow to read, until `requests` more
  // may go (platform/wayland_client/pace.h); what was written before goes to the compositor first.
  void pace(size_t requests);
  bool roundtrip() { return client_->roundtrip(); }
  bool roundtripWithin(double limit) { return client_->roundtripWithin(limit); }
  // Reads what the compositor has sent without waiting for more, and waits only for the
  // description of outputs that it announced meanwhile: positions are then computed with the
  // outputs as they are. A lost connection shows in lost() afterwards.
  void readNews();
  bool lost() const { return client_->lost(); }
  // Whether the seat has announced a pointer and a keyboard to its clients.
  bool seatHasPointerAndKeyboard() const {
    return client_->seat().hasPointer() && client_->seat().hasKeyboard();
  }
  bool seatHasKeyboard() const { return client_->seat().hasKeyboard(); }
  bool seatHasPointer() const { return client_->seat().hasPointer(); }

  // Whether the compositor handles each device's input apart from the other's, so that the
  // order of two devices' events is lost unless the relay waits between them (Mir, which
  // offers its own shell protocol beside the others).
  bool devicesHandledApart() const { return devicesHandledApart_; }
  // Whether the compositor passes a virtual keyboard's keys on in the keymap's first layout
  // (group), whatever layout the keyboard's modifiers lock: Mir typed a character the relay had
  // put in the second layout of the key 1 as "1". Text then goes on keys of its own instead.
  bool keepsFirstLayout() const { return devicesHandledApart_; }

  // The seat's keyboards share the keymap of the one last used, which every client learns. The
  // compositor may also replace a virtual keyboard's keymap by its own settings (sway does on a
  // reload or any change of keyboard settings). Whether a keymap without the relay's mark has come
  // since the last call: its own keymap is then no longer in force, or another keyboard is in use.
  bool takeForeignKeymap();

  // One output as the compositor describes it; public for the listeners' sake.
  struct Output {
    uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    // From wl_output: where the output lies, its current mode in pixels, its scale and rotation.
    int32_t x = 0;
    int32_t y = 0;
    int32_t modeWidth = 0;
    int32_t modeHeight = 0;
    int32_t scale = 1;
    int32_t transform = 0;
    // From xdg-output, which also knows fractional scales: the output in logical coordinates.
    std::optional<Box> logical;
    // Whether the compositor has described the output since the relay bound it.
    bool described = false;
    std::optional<Box> box() const;
  };

 private:
  Connection() = default;
  void globalAdded(wl_registry* registry, uint32_t name, std::string_view interface,
                   uint32_t version) override;
  void globalRemoved(uint32_t name) override;
  void keymapAnnounced(std::string_view text) override;
  void describeOutput(Output& output);
  static void forget(Output& output);

  std::unique_ptr<wayland_client::Connection> client_;
  zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::string_view keymapMark_;
  bool foreignKeymap_ = false;
  bool devicesHandledApart_ = false;
  wayland_client::RequestPace pace_;

  friend struct OutputListeners;
};

}  // namespace input_relay::wlroots

#endif  // INPUT_RELAY_PLATFORM_WLROOTS_CONNECTION_H_
