// Typing arbitrary text on X11: which keysym a text chunk stands for, and the keycodes lent to such
// keysyms for as long as the relay runs.
#ifndef INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_
#define INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The keysym that types the text of one chunk (one or two UTF-16 units holding one character); none
// for an empty chunk or a control character that no key types. A surrogate that is not part of a
// pair stands for U+FFFD.
std::optional<uint32_t> keysymForText(std::u16string_view chunk);

// Keycodes that no key of the keyboard uses, each bound to one keysym at a time on all its levels,
// so that what it types does not depend on the layout or on Shift. Every rebinding is broadcast to
// every client of the server, so a binding stays while other keysyms come and go, and the least
// recently used free keycode is the one rebound.
//
// Clients translate a key event with the keymap as it is when they read the event, not as it was
// when the key was pressed. A binding is therefore left alone for a while after its last key-up,
// so that a client a little behind still finds it.
class TextKeys {
 public:
  // Changes one keycode's binding (keysym 0: no symbol), not before `settledAt` (seconds on the
  // clock that times the key-ups), and returns once the server has it.
  using Rebind = std::function<void(uint8_t keycode, uint32_t keysym, double settledAt)>;

  // How long, in seconds, a binding stays after its last key-up.
  static constexpr double kSettleTime = 0.05;

  TextKeys() = default;
  // `spare`: the keycodes to lend, all without a keysym.
  TextKeys(const std::vector<uint8_t>& spare, Rebind rebind);

  // The keycode to press for `keysym`, from now on held down; none when every keycode is held.
  std::optional<uint8_t> press(uint32_t keysym);
  // The held keycode of `keysym`, no longer held from `now` on; none when no such keycode is held.
  std::optional<uint8_t> release(uint32_t keysym, double now);
  // Gives every keycode that was bound its empty binding back.
  void restore();

  // After the keymap changed as a whole: `boundTo` tells the keysym a keycode has now (0: none).
  // A keycode that lost its binding is free again; one that the keymap has taken is given up.
  void reconcile(const std::function<uint32_t(uint8_t keycode)>& boundTo);

  // Whether `keycode` is one of the lent keycodes.
  bool lends(uint8_t keycode) const;

 private:
  struct Slot {
    uint8_t keycode;
    uint32_t keysym = 0;
    bool held = false;
    uint64_t lastUse = 0;
    double releasedAt = 0;
  };

  static double settledAt(const Slot& slot);

  std::vector<Slot> slots_;
  Rebind rebind_;
  uint64_t uses_ = 0;
};

#endif  // INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_
