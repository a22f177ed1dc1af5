// A keymap of the relay's own, for a Linux backend that may hand its compositor one (the wlroots
// virtual keyboard uploads it): a layout, compiled with libxkbcommon, with places for text to bind
// the characters the layout lacks to, as many as one keymap can carry: levels of the layouts
// (groups) the layout leaves free on keys every client knows by position, or keys added beyond
// the layout.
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

// Where text binds characters.
enum class TextPlaces : uint8_t {
  // Keys that a browser names by position (a KeyboardEvent `code` value), in the layouts (groups)
  // beyond the layout's own: browsers drop a key they cannot name, however it is bound. Keys added
  // beyond the layout when it leaves no layout free.
  namedKeys,
  // Keys the layout leaves without a character, then keys added beyond its highest code.
  addedKeys,
  // Keys that browsers name and a keyboard rarely has (F13 to F24, the Japanese and Brazilian
  // keys), in the first layout, whatever the layout binds to them: for a keymap that is the
  // seat's, so that the keys of the keyboards on it keep their characters.
  rareNamedKeys,
};

// A place for one character: a key, and the layout (group) and level (0, or 1 with Shift) of it.
struct TextSlot {
  uint32_t code;
  uint32_t layout;
  uint32_t level;
};

class KeymapBuilder {
 public:
  // With `textKeys` places for text, or as many as `places` gives. None when the layout does not
  // compile.
  static std::unique_ptr<KeymapBuilder> compile(const LayoutNames& names, size_t textKeys,
                                                TextPlaces places = TextPlaces::namedKeys);
  // Over a keymap at hand, such as the one a desktop announces; none when it cannot be written
  // out again. The builder keeps a reference of its own.
  static std::unique_ptr<KeymapBuilder> extend(xkb_keymap* layout, size_t textKeys,
                                               TextPlaces places = TextPlaces::addedKeys);
  ~KeymapBuilder();
  KeymapBuilder(const KeymapBuilder&) = delete;
  KeymapBuilder& operator=(const KeymapBuilder&) = delete;

  const ModifierMasks& masks() const { return layoutKeys_->masks(); }
  // The key that types `keysym` without Control, Alt, Super or Caps Lock (LayoutKeys::find); none
  // when that is a key browsers cannot name, which they drop (KEY_EURO): text binds the character
  // then as one the layout lacks.
  std::optional<LayoutKey> find(uint32_t keysym) const;
  // The places that text binds characters to. Added keys have one level in the first layout:
  // codes the layout leaves without a character (the lowest first, which X clients of Xwayland
  // can receive too), then codes above the layout's.
  const std::vector<TextSlot>& textSlots() const { return textSlots_; }
  // The evdev codes of textSlots(), in their order.
  const std::vector<uint32_t>& textCodes() const { return textCodes_; }
  // The keymap in the text format that the protocol carries, with `bound[i]` (a keysym, 0 for
  // none) in the place of `textSlots()[i]`.
  std::string text(std::span<const uint32_t> bound) const;

 private:
  KeymapBuilder() = default;
  bool build(size_t textKeys, TextPlaces places);
  void findTextKeys(size_t count, TextPlaces places);
  size_t findNamedKeys(size_t count);

  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  std::optional<LayoutKeys> layoutKeys_;
  std::vector<TextSlot> textSlots_;
  std::vector<uint32_t> textCodes_;
  std::vector<std::string> textKeyNames_;  // of each slot's key
  // The layout's keymap text with the added keys declared, cut where the bindings go.
  std::string head_;
  std::string tail_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_KEYMAP_BUILDER_H_
