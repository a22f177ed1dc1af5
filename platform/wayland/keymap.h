// The keymap the relay uploads for its virtual keyboard: the user's layout, compiled with
// libxkbcommon, with keys added beyond it that text can bind any character to.
#ifndef INPUT_RELAY_PLATFORM_WAYLAND_KEYMAP_H_
#define INPUT_RELAY_PLATFORM_WAYLAND_KEYMAP_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xkb_layout.h"

namespace input_relay::wayland {

// Which layout to compile; empty fields take the environment's XKB_DEFAULT_* variables, and then
// the library's defaults (a US layout).
struct LayoutNames {
  std::string rules;
  std::string model;
  std::string layout;
  std::string variant;
  std::string options;
};

// In the text of every keymap the relay uploads, and of none other: its symbols section's name,
// which compositors keep as they pass the keymap on.
inline constexpr std::string_view kOwnKeymapMark = "xkb_symbols \"input-relay\"";

class Keymap {
 public:
  // None when the layout does not compile.
  static std::unique_ptr<Keymap> compile(const LayoutNames& names, size_t textKeys);
  // The same around a keymap compiled already, such as a compositor's; none when its text cannot
  // take the keys.
  static std::unique_ptr<Keymap> around(xkb_keymap* compiled, size_t textKeys);
  ~Keymap();
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  const ModifierMasks& masks() const { return layoutKeys_->masks(); }
  // The key that types `keysym` without Control, Alt, Super or Caps Lock; the lowest layout, level
  // and code first.
  std::optional<LayoutKey> find(uint32_t keysym) const { return layoutKeys_->find(keysym); }
  // The evdev codes of the keys that text binds characters to: codes the layout leaves without a
  // character (the lowest first, which X clients of Xwayland can receive too), then codes above
  // the layout's.
  const std::vector<uint32_t>& textCodes() const { return textCodes_; }
  // The keymap in the text format that the protocol carries, with `bound[i]` (a keysym, 0 for
  // none) on the key of `textCodes()[i]`.
  std::string text(std::span<const uint32_t> bound) const;

 private:
  Keymap() = default;
  void findTextKeys(size_t count);

  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  std::optional<LayoutKeys> layoutKeys_;
  std::vector<uint32_t> textCodes_;
  std::vector<std::string> textKeyNames_;
  // The layout's keymap text with the added keys declared, cut where the bindings go.
  std::string head_;
  std::string tail_;
};

}  // namespace input_relay::wayland

#endif  // INPUT_RELAY_PLATFORM_WAYLAND_KEYMAP_H_
