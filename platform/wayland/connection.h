// The relay's connection to a Wayland compositor: the globals it binds, where the outputs lie, and
// sending requests without ever losing one to a full socket.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_CONNECTION_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_CONNECTION_H_

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "wayland_protocols/virtual_keyboard_unstable_v1.h"
#include "wayland_protocols/virtual_pointer_unstable_v1.h"
#include "wayland_protocols/xdg_output_unstable_v1.h"

namespace input_relay::wayland {

// A rectangle in the compositor's logical coordinates, the space that pointer positions are in.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

class Connection {
 public:
  // None unless WAYLAND_DISPLAY names a compositor that offers a seat, the virtual pointer and the
  // virtual keyboard.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  wl_seat* seat() const { return seat_; }
  zwlr_virtual_pointer_manager_v1* pointerManager() const { return pointerManager_; }
  zwp_virtual_keyboard_manager_v1* keyboardManager() const { return keyboardManager_; }

  // The smallest box around every output; none while the compositor announces no output.
  std::optional<Box> layout() const;

  // Hands every request made so far to the compositor, waiting while its socket is full, and reads
  // what it sent meanwhile. False once the connection is lost.
  bool send();
  // Returns once the compositor has handled every request made so far.
  bool roundtrip();
  bool lost() const;
  // Whether the seat has announced a pointer and a keyboard to its clients.
  bool seatHasPointerAndKeyboard() const;

  // One output as the compositor describes it; public for the listeners' sake.
  struct Output {
    Connection* connection = nullptr;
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
    std::optional<Box> box() const;
  };

 private:
  Connection() = default;
  void bindGlobal(uint32_t name, const char* interface, uint32_t version);
  void removeGlobal(uint32_t name);
  void addOutput(uint32_t name, uint32_t version);
  void describeOutput(Output& output);
  static void forget(Output& output);
  void readWithoutWaiting();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  uint32_t seatCapabilities_ = 0;
  bool lost_ = false;

  friend struct Listeners;
};

}  // namespace input_relay::wayland

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_CONNECTION_H_
