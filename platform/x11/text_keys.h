// Typing arbitrary text on X11: which keysym a text chunk stands for, and the keycodes lent to such
// keysyms for as long as the relay runs.
#ifndef INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_
#define INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace input_relay {

// The keysym that types the text of one chunk (one or two UTF-16 units holding one character); none
// for an empty chunk or a control character that no key types. A surrogate that is not part of a
// pair stands for U+FFFD.
std::optional<uint32_t> keysymForText(std::u16string_view chunk);

// A lent keycode, and the level of it that types a keysym.
struct TextKey {
  uint8_t keycode;
  uint8_t level;

  bool operator==(const TextKey&) const = default;
};

// Keycodes that no key of the keyboard uses, lent to keysyms for text. Each has levels (what it
// types bare, and with Shift), and each level types one keysym at a time. Every rebinding is
// broadcast to every client of the server, so a binding stays while other keysyms come and go, and
// the least recently used free level is the one rebound.
//
// Clients translate a key event with the keymap as it is when they read the event, not as it was
// when the key was pressed. A level is therefore left alone for a while after its last key-up, so
// that a client a little behind still finds its binding. Rebinding one level of a keycode leaves
// what its other levels type as it was.
class TextKeys {
 public:
  static constexpr size_t kMostLevels = 2;
  // What each level of a keycode types (0: nothing).
  using Row = std::array<uint32_t, kMostLevels>;

  // Binds a keycode to `row` (the levels past those in use are 0), not before `settledAt`
  // (seconds on the clock that times the key-ups).
  using Rebind = std::function<void(uint8_t keycode, const Row& row, double settledAt)>;

  // How long, in seconds, a binding stays after its last key-up.
  static constexpr double kSettleTime = 0.05;

  TextKeys() = default;
  // `spare`: the keycodes to lend, all without a keysym; `levels`: how many levels of each the
  // keyboard can choose between, at most kMostLevels.
  TextKeys(const std::vector<uint8_t>& spare, size_t levels, Rebind rebind);

  size_t levels() const { return levels_; }

  // A level that types `keysym`, one of the levels in `reachable` (bit n: level n), from now on
  // held down with its keycode; `preferred` is taken over another level that types it already.
  // None when every keycode is held.
  std::optional<TextKey> pressLevel(uint32_t keysym, unsigned reachable, uint8_t preferred);
  // A keycode bound to `row` as a whole, for a keyboard state in which the level cannot be chosen,
  // from now on held down; its level is 0. None when every keycode is held.
  std::optional<TextKey> pressRow(const Row& row);
  // The held keycode that was pressed for `keysym`, no longer held from `now` on; none when no
  // such keycode is held.
  std::optional<uint8_t> release(uint32_t keysym, double now);
  // Gives every keycode that was bound its empty binding back.
  void restore();

  // What the keymap has made of a lent keycode.
  enum class Found : uint8_t { asBound, empty, taken };
  // After the keymap changed as a whole: `find` tells what became of a keycode last bound to
  // `row`. A keycode that lost its binding is free again; one that the keymap has taken is given
  // up.
  void reconcile(const std::function<Found(uint8_t keycode, const Row& row)>& find);

  // Whether `keycode` is one of the lent keycodes.
  bool lends(uint8_t keycode) const;

 private:
  struct Level {
    uint64_t lastUse = 0;
    double releasedAt = 0;
  };
  struct Key {
    explicit Key(uint8_t code) : keycode(code) {}

    uint8_t keycode;
    Row row{};
    std::array<Level, kMostLevels> levels{};
    // While held: the keysym pressed, and the levels the press may have typed with.
    std::optional<uint32_t> heldFor;
    unsigned heldLevels = 0;
  };

  static double settledAt(const Level& level);
  double settledAt(const Key& key, unsigned levels) const;
  uint64_t lastUse(const Key& key) const;
  void hold(Key& key, uint32_t keysym, unsigned levels);

  std::vector<Key> keys_;
  size_t levels_ = 1;
  Rebind rebind_;
  uint64_t uses_ = 0;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_
