// The relay's keyboard on X11: keys by position, the latched modifiers, and text, typed through the
// keyboard's own keys where a key of any group has the character, and otherwise through the
// keycodes lent to text, which the relay has claimed (keycode_claims.h): text_keys.h plans which
// lent keycode and level a character goes on, and the keyboard writes the bindings the plan asks
// for (lent_bindings.h), then presses and releases the key. Used by the X11 backend (backend.cc).
// Its parts lie in a file each: keys and modifiers (keyboard.cc), the keyboard's own keys
// (own_keys.cc), the server's keymap notices (keymap_notices.cc) and text (text.cc).
#ifndef INPUT_RELAY_PLATFORM_X11_KEYBOARD_H_
#define INPUT_RELAY_PLATFORM_X11_KEYBOARD_H_

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/own/linked_backend.h"
#include "platform/x11/text_keys.h"

namespace input_relay::x11 {

// Where the relay's key positions put a key: a keycode that one of them posts must still type
// nothing when its keymap has no keysym, not the text that happens to be bound to it.
bool postsKeycode(int keycode);

class X11Keyboard {
 public:
  // `lent`: the keycodes claimed for text, each bound to a placeholder.
  X11Keyboard(Display* display, bool xkb, const std::vector<uint8_t>& lent);
  // It stays where it was made: its lent keycodes call back into it.
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  // Holds the modifier keys down that `flags` have, and lets go of the others the relay holds.
  void holdModifiers(CGEventFlags flags);
  void keyboard(const EmulatedEvent& event);
  // The text of the coming text events, to bind what they need together.
  void expectText(std::span<const uint16_t> units);
  // A keymap notice from the server.
  void mappingChanged(XMappingEvent& event);

  // Lets go of every key the relay holds.
  void releaseAll();
  // Gives every lent keycode its empty binding back, once clients have had time to read the keys
  // typed with it.
  void giveBackLentKeycodes();

 private:
  // Which Shift state a key of the keyboard types a keysym in.
  enum class Level : uint8_t { unshifted, shifted, either };
  enum class ShiftMove : uint8_t { none, press, release };

  // A keysym that a key of the keyboard types in one of its groups.
  struct OwnKey {
    KeyCode keycode;
    uint8_t group;
    Level level;
  };

  void findModifierKeys();
  void readOwnKeys();
  void readOwnKeysOfCoreKeymap(const std::bitset<256>& skipped);
  void addOwnKey(uint32_t keysym, OwnKey key);
  void keymapReplaced();
  void bindFor(const TextKeys::Press& press);

  void typeChunk(std::u16string_view chunk, bool down);
  void typeCharacter(char32_t c, bool down);
  bool typeOnOwnKey(uint32_t keysym, const std::optional<XkbStateRec>& state);
  bool typeOnLentLevel(uint32_t keysym, const std::optional<XkbStateRec>& state);
  void releaseText(uint32_t keysym);
  std::optional<XkbStateRec> keyboardState();
  void pressWithShift(KeyCode keycode, ShiftMove move);
  bool canPressShift() const;
  static bool shiftAloneChoosesLevel(const std::optional<XkbStateRec>& state);
  std::optional<ShiftMove> shiftMoveFor(Level level, const std::optional<XkbStateRec>& state);
  std::optional<ShiftMove> shiftMoveUnderCapsLock(uint32_t keysym,
                                                  const std::optional<XkbStateRec>& state);

  Display* display_ = nullptr;
  bool xkb_ = false;
  std::vector<uint8_t> lent_;
  std::array<KeyCode, 4> modifierKeycodes_{};
  std::array<bool, 4> heldModifiers_{};
  int keysymsPerKeycode_ = 0;
  TextKeys textKeys_;
  // When each lent keycode's binding may be used, on the clock of the key-ups.
  std::array<double, 256> usableAt_{};
  // The ranges of keycodes that the relay's own keymap changes cover, whose notices are to come.
  std::deque<std::pair<int, int>> ownChanges_;
  std::unordered_map<uint32_t, std::vector<OwnKey>> ownKeys_;
  // Keycodes that other programs lend to text; their bindings are never the keyboard's.
  std::bitset<256> claimedByOthers_;
  std::vector<KeyCode> shiftKeycodes_;
  unsigned numLockMask_ = 0;
  // The keys the relay holds down by position, and those it holds for text.
  std::bitset<256> keysDown_;
  std::vector<std::pair<uint32_t, KeyCode>> ownKeysHeld_;
};

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_KEYBOARD_H_
