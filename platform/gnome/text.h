// Text on mutter: each character as a keysym through NotifyKeyboardKeysym. Mutter looks the keysym
// up in its current layout (group), key by key from the lowest code and level by level, and types
// the first place it finds, pressing Shift for the second level and AltGr (ISO_Level3_Shift) for
// the third itself; at any other level the key types that level's neighbour below, and a keysym
// the group lacks is dropped without a word. So the relay types only what that first place types
// right, and refuses the rest before typing any of the text.
//
// Mutter 50 and later install a keymap that a session hands them. There the relay installs, for
// a text with characters the layout does not type, a keymap of its own: the desktop's keymap with
// keys added for those characters, which it types by their codes; a text with more of them than
// there are keys takes one keymap after another, each keeping the characters of the keys typed
// last where they were (planTextKeys). The desktop gets its keymap
// back when the relay ends; a keymap the desktop changes to meanwhile (another input source) is
// the one the relay builds on from then on.
#ifndef INPUT_RELAY_PLATFORM_GNOME_TEXT_H_
#define INPUT_RELAY_PLATFORM_GNOME_TEXT_H_

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gnome/session.h"
#include "platform/linux/keymap_builder.h"
#include "platform/wayland_client/connection.h"

namespace input_relay::gnome {

// The group the relay takes to be current: a client without a focused window is never told which
// group is, and the first one is the desktop's usual.
inline constexpr xkb_layout_index_t kAssumedGroup = 0;

// The keysyms that mutter types right with a keymap, in the assumed group.
class TypableKeysyms {
 public:
  explicit TypableKeysyms(xkb_keymap* keymap);

  // The keysym that types `c`; none when mutter would not type it right.
  std::optional<uint32_t> keysymFor(char32_t c) const;

 private:
  bool typable(uint32_t keysym) const;

  // Each keysym's level at the first place mutter finds it.
  std::unordered_map<uint32_t, xkb_level_index_t> firstLevel_;
};

// The keymaps the seat announces, told apart: the desktop's, and the relay's own, which it installs
// on mutter. The last of the desktop's is what the relay types and builds its own on.
class DesktopKeymap final : public wayland_client::Observer {
 public:
  DesktopKeymap();
  ~DesktopKeymap() override;
  DesktopKeymap(const DesktopKeymap&) = delete;
  DesktopKeymap& operator=(const DesktopKeymap&) = delete;

  void keymapAnnounced(std::string_view text) override;

  // The desktop's keymap announced last; null before the first.
  xkb_keymap* keymap() const { return keymap_; }
  // Counts the desktop's keymaps: a new one may differ.
  uint64_t generation() const { return generation_; }
  // Counts the relay's own keymaps that the seat announced.
  uint64_t ownKeymaps() const { return ownKeymaps_; }
  // Whether the relay has installed a keymap of its own that it has not taken back: only then is
  // a keymap of the relay's kind its own rather than the desktop's (one that a relay that could
  // not take its keymap back left behind).
  void expectOwnKeymap(bool expected) { expectOwnKeymap_ = expected; }

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  uint64_t generation_ = 0;
  uint64_t ownKeymaps_ = 0;
  bool expectOwnKeymap_ = false;
};

// The keysyms on the text keys of a keymap of the relay's, in the order of
// KeymapBuilder::textCodes(); 0 on a key that types nothing.
using AddedKeysyms = std::vector<uint32_t>;

// The text keys of the keymap after `installed` (empty when no keymap of the relay's is in place):
// as many of `needed` as fit, in order, without repeats. Mutter hands a new keymap to its clients
// at once but keys at its next frame, later still on a busy desktop, so a key typed just before
// may reach them under the new keymap: a key that `recent` marks keeps its character, as does one
// whose character is needed again; the others take the new characters, the lowest first.
AddedKeysyms planTextKeys(const AddedKeysyms& installed, const std::vector<bool>& recent,
                          std::span<const uint32_t> needed, size_t keys);

class Text {
 public:
  // `connection` is the relay's Wayland connection to mutter, through which the desktop's keymap
  // comes; `keymaps` the observer of that connection's keymaps.
  Text(Session& session, wayland_client::Connection& connection, DesktopKeymap& keymaps)
      : session_(session), connection_(connection), keymaps_(keymaps) {}

  // The first character of `units` that the relay cannot type, after reading the keymap the
  // desktop has now: one without a keysym, or one the desktop's keymap lacks where mutter installs
  // no keymap of the relay's. Changes nothing.
  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);
  // Where mutter installs keymaps, installs the relay's keymap that types the characters of
  // `units` that the desktop's lacks, and waits until it is in force; the first of those
  // characters when it cannot be installed.
  std::optional<char32_t> prepareText(std::span<const uint16_t> units);
  // One chunk of the relay's text: a character, or a unit of half of one.
  void type(const std::u16string& chunk, Press state);
  // Lets go of every character that text holds down.
  void releaseAll();
  // The session that held them is gone, and with it the characters.
  void forgetHeld() { held_.forget(); }
  // Gives the desktop its keymap back if the relay installed one of its own.
  void resetKeymap();

 private:
  const TypableKeysyms* keysyms();
  // The builder of the relay's keymaps on the desktop's current one, with as many added keys as
  // mutter takes; null where none can be made.
  const KeymapBuilder* builder();
  // Installs a keymap that binds the keysyms the line needs from `from` on, as many distinct ones
  // as it has keys for.
  bool bindFrom(size_t from);

  Session& session_;
  wayland_client::Connection& connection_;
  DesktopKeymap& keymaps_;
  std::optional<TypableKeysyms> keysyms_;
  uint64_t generation_ = 0;
  std::unique_ptr<KeymapBuilder> builder_;
  uint64_t builderGeneration_ = 0;
  // The keysyms that the line being typed needs keys added for, one for each of its characters
  // that the layout does not type, and the place of the next one to type.
  std::vector<uint32_t> lineKeysyms_;
  size_t lineCursor_ = 0;
  // The keys of the relay's installed keymap beyond the layout: keysym to evdev code and to the
  // key's place among the text keys; and the keysyms of those keys (empty when the desktop's
  // keymap has taken the relay's place).
  struct BoundKey {
    uint32_t code = 0;
    size_t place = 0;
  };
  std::unordered_map<uint32_t, BoundKey> bound_;
  AddedKeysyms installedKeys_;
  // When each text key was last typed (monotonic seconds).
  std::vector<double> lastTyped_;
  // Whether a keymap of the relay's may be the desktop's, and the generation of the desktop's
  // keymap it was built on.
  bool installed_ = false;
  uint64_t installedOver_ = 0;
  // The keysyms pressed and not yet let go.
  HeldKeys held_;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_TEXT_H_
