// A keymap of the relay's own, for a Linux backend that may hand its compositor one (the wlroots
// virtual keyboard uploads it): a layout, compiled with libxkbcommon, with keys added beyond it
// that text binds the characters the layout lacks to, as many as one keymap can carry.
#ifndef INPUT_RELAY_PLATFORM_LINUX_KEYMAP_BUILDER_H_
#define INPUT_RELAY_PLATFORM_LINUX_KEYMAP_BUILDER_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/xkb_layout.h"

namespace input_relay {

// Which layout to compile; empty fields take the environment's XKB_DEFAULT_* variables, and then
// the library's defaults (a US layout).
struct LayoutNames {
  std::string rules;
  std::string model;
  std::string layout;
  std::string variant;
  std::string options;
};

// In the text of every keymap the builder makes, and of none other: its symbols section's name,
// which compositors keep as they pass the keymap on.
inline constexpr std::string_view kOwnKeymapMark = "xkb_symbols \"input-relay\"";

class KeymapBuilder {
 public:
  // With `textKeys` keys for text. None when the layout does not compile.
  static std::unique_ptr<KeymapBuilder> compile(const LayoutNames& names, size_t textKeys);
  // Over a keymap at hand, such as the one a desktop announces; none when it cannot be written
  // out again. The builder keeps a reference of its own.
  static std::unique_ptr<KeymapBuilder> extend(xkb_keymap* layout, size_t textKeys);
  ~KeymapBuilder();
  KeymapBuilder(const KeymapBuilder&) = delete;
  KeymapBuilder& operator=(const KeymapBuilder&) = delete;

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
  KeymapBuilder() = default;
  bool build(size_t textKeys);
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

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_KEYMAP_BUILDER_H_
