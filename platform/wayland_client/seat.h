// The compositor's seat as the relay sees it: which devices it has announced, and the keymap its
// keyboard announces, which is the one the compositor reads keys with. The relay never shows a
// surface, so the keyboard never enters one and no key reaches it: only the keymaps do.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_SEAT_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_SEAT_H_

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace input_relay::wayland_client {

class Observer;

// What the keymaps the keyboard announces are read for.
enum class KeymapUse : uint8_t {
  // Compiled with xkbcommon: keymap() is the one in force.
  compiled,
  // Only handed to the observer as text (a backend that uploads keymaps of its own and need not
  // compile each one it gets back).
  textOnly,
};

class Seat {
 public:
  Seat(wl_seat* seat, uint32_t version, KeymapUse keymaps, Observer* observer);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  wl_seat* proxy() const { return seat_; }
  // Whether the seat has announced these devices to its clients.
  bool hasPointer() const { return (capabilities_ & WL_SEAT_CAPABILITY_POINTER) != 0; }
  bool hasKeyboard() const { return (capabilities_ & WL_SEAT_CAPABILITY_KEYBOARD) != 0; }
  // The keymap the keyboard last announced, compiled; null while the seat has no keyboard, when it
  // did not compile, or when keymaps are not compiled.
  xkb_keymap* keymap() const { return keymap_; }
  // Counts the keymaps announced, and their loss with the keyboard: a new one may differ.
  uint64_t keymapGeneration() const { return keymapGeneration_; }
  // From now on, what the keymaps are read for.
  void setKeymapUse(KeymapUse keymaps) { keymaps_ = keymaps; }

 private:
  void capabilitiesChanged(uint32_t capabilities);
  void keymapAnnounced(uint32_t format, int fd, uint32_t size);
  void setKeymap(xkb_keymap* keymap);
  void releaseKeyboard();

  wl_seat* seat_;
  uint32_t version_;
  KeymapUse keymaps_;
  Observer* observer_;
  uint32_t capabilities_ = 0;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  uint64_t keymapGeneration_ = 0;

  friend struct SeatListeners;
  friend class Connection;
};

}  // namespace input_relay::wayland_client

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_CLIENT_SEAT_H_
