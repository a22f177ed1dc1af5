// The server's keymap as the core protocol gives it: the keysyms of every keycode.
#ifndef INPUT_RELAY_PLATFORM_X11_KEYMAP_H_
#define INPUT_RELAY_PLATFORM_X11_KEYMAP_H_

#include <X11/Xlib.h>

#include <cstddef>

namespace input_relay::x11 {

class Keymap {
 public:
  explicit Keymap(Display* display) {
    XDisplayKeycodes(display, &first_, &last_);
    keysyms_ = XGetKeyboardMapping(display, static_cast<KeyCode>(first_), last_ - first_ + 1,
                                   &perKeycode_);
  }
  ~Keymap() {
    if (keysyms_ != nullptr) XFree(keysyms_);
  }
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  int first() const { return first_; }
  int last() const { return keysyms_ != nullptr ? last_ : first_ - 1; }
  int perKeycode() const { return perKeycode_; }
  bool empty(int keycode) const {
    for (int level = 0; level < perKeycode_; ++level) {
      if (at(keycode, level) != NoSymbol) return false;
    }
    return true;
  }
  KeySym at(int keycode, int column) const {
    return keysyms_[static_cast<ptrdiff_t>(keycode - first_) * perKeycode_ + column];
  }

 private:
  int first_ = 0;
  int last_ = 0;
  int perKeycode_ = 0;
  KeySym* keysyms_ = nullptr;
};

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_KEYMAP_H_
