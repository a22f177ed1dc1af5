// The desktop's keyboard layout, as mutter hands it to its Wayland clients: the keymap of the
// seat's keyboard, read over a Wayland connection of the relay's own that never shows a window.
// Mutter types a keysym only through a key of its layout, so this is what tells which text the
// relay can type.
#ifndef INPUT_RELAY_PLATFORM_GNOME_LAYOUT_H_
#define INPUT_RELAY_PLATFORM_GNOME_LAYOUT_H_

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>

#include "platform/reachability.h"

namespace input_relay::gnome {

class DesktopLayout {
 public:
  // None unless WAYLAND_DISPLAY names a compositor with a seat.
  static std::unique_ptr<DesktopLayout> open(Unreachable& why);
  ~DesktopLayout();
  DesktopLayout(const DesktopLayout&) = delete;
  DesktopLayout& operator=(const DesktopLayout&) = delete;

  // Reads what the compositor sent until now, waiting for its answer: a keyboard that appeared,
  // a new keymap. False once the connection is lost.
  bool update();
  // The seat's current keymap; none while the seat has no keyboard.
  xkb_keymap* keymap() const { return keymap_; }
  // Counts the keymaps received: a new one may differ.
  uint64_t generation() const { return generation_; }
  // Whether the seat has announced a pointer to its clients.
  bool seatHasPointer() const { return seatHasPointer_; }

 private:
  DesktopLayout() = default;
  // Takes `keymap` over.
  void setKeymap(xkb_keymap* keymap);
  friend struct LayoutListeners;

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  uint64_t generation_ = 0;
  bool seatHasPointer_ = false;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_LAYOUT_H_
