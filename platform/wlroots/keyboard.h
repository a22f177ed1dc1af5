// The relay's virtual keyboard: keys by position under the keymap the relay uploads, and text typed
// through that keymap, with the characters it lacks bound to the places it keeps for them.
#ifndef INPUT_RELAY_PLATFORM_WLROOTS_KEYBOARD_H_
#define INPUT_RELAY_PLATFORM_WLROOTS_KEYBOARD_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/held_input.h"
#include "platform/linux/keymap_builder.h"
#include "platform/wlroots/connection.h"

namespace input_relay::wlroots {

// The first character of the text, cut into chunks as text entry cuts it, that would arrive as
// nothing: one without a keysym (a noncharacter, a surrogate without its pair) or whose keysym
// clients translate to no text (U+0000).
std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);

class VirtualKeyboard {
 public:
  VirtualKeyboard(Connection& connection, std::unique_ptr<KeymapBuilder> keymap);
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  const KeymapBuilder& keymap() const { return *keymap_; }

  // A key by its evdev code, with `mods` (of the keymap) as the modifier state.
  void key(uint32_t code, Press state, uint32_t mods);
  // The modifier state alone: pointer events carry none, and clients take the keyboard's.
  void holdModifiers(uint32_t mods);
  // A character, sent with the rest of the text when `sendText` comes (or when that text is long).
  // Shift is the only latched modifier that text carries.
  void text(uint32_t keysym, Press state, bool shift);
  // Types the text gathered so far, binding what the layout lacks, many characters to one keymap.
  void sendText();
  // Lets go of every key the relay holds, and of the modifiers it latched.
  void releaseAll();
  // The first key goes no earlier than `when` (seconds on the monotonic clock).
  void holdFirstKeyUntil(double when) { firstKeyAt_ = when; }

 private:
  struct Keystroke {
    uint32_t keysym;
    Press state;
    bool shift;
  };
  // A place in the keymap for text, and the character bound to it.
  struct TextKey {
    TextSlot slot;
    uint32_t keysym = 0;
    double lastUsed = -1e9;
  };

  std::optional<LayoutKey> layoutKey(uint32_t keysym) const;
  // Whether `keysym` is bound to a key that text may press now.
  bool boundFree(uint32_t keysym) const;
  void keepOwnKeymap();
  void bindAhead(size_t from);
  void upload();
  void type(const Keystroke& keystroke);
  void setModifiers(uint32_t mods, uint32_t layout);
  void sendKey(uint32_t code, Press state);

  Connection& connection_;
  std::unique_ptr<KeymapBuilder> keymap_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::vector<Keystroke> pending_;
  std::vector<TextKey> textKeys_;
  std::unordered_map<uint32_t, size_t> boundText_;  // keysym to its entry in textKeys_
  // The keys held down by position, which text must neither press nor let go, and those that
  // text holds down.
  HeldKeys held_;
  std::optional<std::pair<uint32_t, uint32_t>> sentModifiers_;  // mods, layout
  double lastUpload_ = -1e9;
  double firstKeyAt_ = 0;
  // Whether the compositor uses the relay's keyboard with its keymap: not before its first key, nor
  // after another keyboard's.
  bool inUse_ = false;
};

}  // namespace input_relay::wlroots

#endif  // INPUT_RELAY_PLATFORM_WLROOTS_KEYBOARD_H_
