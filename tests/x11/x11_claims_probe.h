// The X11 backend's keycode claims and lent bindings, driven from a client of the test's own, with
// Xlib kept out of the test (its macros clash with GoogleTest's names).
#ifndef INPUT_RELAY_TESTS_X11_X11_CLAIMS_PROBE_H_
#define INPUT_RELAY_TESTS_X11_X11_CLAIMS_PROBE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace input_relay {

// A client that claims keycodes for text as a relay does, and holds them until it goes.
class Claimant {
 public:
  explicit Claimant(const std::string& display);
  ~Claimant();
  Claimant(const Claimant&) = delete;
  Claimant& operator=(const Claimant&) = delete;

  bool open() const { return display_ != nullptr; }
  // Claims keycodes, none of `reserved`; those claimed, highest first.
  std::vector<uint8_t> claim(const std::vector<int>& reserved = {});
  // Whether some program ever claimed `keycode`.
  bool everClaimed(int keycode);
  // Writes `keysym` on every level of `keycode`, as text binds a lent keycode.
  void bind(uint8_t keycode, uint32_t keysym);
  // Gives `keycode` back empty, as a relay does at its end.
  void giveBack(uint8_t keycode);
  // The core keymap's keysyms of `keycode`, as the server has them now.
  std::vector<uint64_t> keysymsOf(int keycode);
  // Goes away without giving anything back, as a killed relay does.
  void vanish();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_X11_X11_CLAIMS_PROBE_H_
