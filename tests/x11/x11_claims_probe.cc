#include "tests/x11/x11_claims_probe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/x11/keycode_claims.h"
#include "platform/x11/lent_bindings.h"

namespace input_relay {

namespace {

Display* asDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

Claimant::Claimant(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(asDisplay(display_), DefaultRootWindow(asDisplay(display_)), 0, 0,
                                1, 1, 0, 0, 0);
}

Claimant::~Claimant() { vanish(); }

std::vector<uint8_t> Claimant::claim(const std::vector<int>& reserved) {
  std::vector<uint8_t> claimed =
      x11::claimKeycodes(asDisplay(display_), window_, true, [&reserved](int keycode) {
        return keycode > 255 ||
               std::find(reserved.begin(), reserved.end(), keycode) != reserved.end();
      });
  XSync(asDisplay(display_), False);
  return claimed;
}

bool Claimant::everClaimed(int keycode) { return x11::everClaimed(asDisplay(display_), keycode); }

void Claimant::bind(uint8_t keycode, uint32_t keysym) {
  size_t levels = x11::lentLevels(asDisplay(display_), true);
  x11::TextKeys::Row row{};
  std::fill_n(row.begin(), levels, keysym);
  x11::writeLentBindings(asDisplay(display_), levels, {{keycode, row}});
  XSync(asDisplay(display_), False);
}

void Claimant::giveBack(uint8_t keycode) {
  size_t levels = x11::lentLevels(asDisplay(display_), true);
  x11::writeLentBindings(asDisplay(display_), levels, {{keycode, x11::TextKeys::Row{}}},
                         x11::Unbound::empty);
  XSync(asDisplay(display_), False);
}

std::vector<uint64_t> Claimant::keysymsOf(int keycode) {
  int perKeycode = 0;
  KeySym* keysyms =
      XGetKeyboardMapping(asDisplay(display_), static_cast<KeyCode>(keycode), 1, &perKeycode);
  std::vector<uint64_t> found;
  for (int i = 0; keysyms != nullptr && i < perKeycode; ++i) {
    if (keysyms[i] != NoSymbol) found.push_back(keysyms[i]);
  }
  if (keysyms != nullptr) XFree(keysyms);
  return found;
}

void Claimant::vanish() {
  if (display_ == nullptr) return;
  XCloseDisplay(asDisplay(display_));
  display_ = nullptr;
}

}  // namespace input_relay
