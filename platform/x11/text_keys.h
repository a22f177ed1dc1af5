// Typing arbitrary text on X11: which keysym a text chunk stands for, and the keycodes lent to such
// keysyms for as long as the relay runs.
#ifndef INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_
#define INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace input_relay::x11 {

// The characters of one chunk of text (one or two UTF-16 units): the character of a surrogate pair,
// or else each unit, a surrogate that is not part of a pair standing for U+FFFD.
std::u32string charactersOf(std::u16string_view chunk);

// The keysym that types `c`; none for a control character that no key types.
std::optional<uint32_t> keysymFor(char32_t c);

// The first character of the text, cut into chunks as text entry cuts it, that no keysym types:
// U+0000 and the other controls without a key, which would arrive as nothing.
std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);

// A lent keycode, and the level of it that types a keysym.
struct TextKey {
  uint8_t keycode;
  uint8_t level;

  bool operator==(const TextKey&) const = default;
};

// Keycodes that no key of the keyboard uses, lent to keysyms for text. Each has levels, and each
// level types one keysym at a time: a keycode's levels are those of each of its groups in turn (two
// per group: bare, and with Shift), the group chosen by the keyboard's state. Every rebinding is
// broadcast to every client of the server, so a binding stays while other keysyms come and go, and
// the least recently used free level is the one rebound.
//
// Clients translate a key event with the keymap as it is when they read the event, not as it was
// when the key was pressed. A level is therefore left alone for a while after its last key-up, so
// that a client a little behind still finds its binding. Rebinding one level of a keycode leaves
// what its other levels type as it was.
//
// Every rebinding makes every client fetch the keymap anew, and the fetches are what a client
// falls behind on; so when the keysyms to come are known, one missing keysym brings the next
// missing ones with it, bound together in one change, on the levels whose keysyms are needed last
// or never.
//
// This is the plan alone: it says which keycode and level a keysym goes on and which bindings must
// be written first, and the keyboard (keyboard.h) writes them (lent_bindings.h) and presses the
// key.
class TextKeys {
 public:
  // Four groups of two levels: level n is level n % 2 of group n / 2.
  static constexpr size_t kMostLevels = 8;
  // What each level of a keycode types (0: nothing).
  using Row = std::array<uint32_t, kMostLevels>;
  struct Binding {
    uint8_t keycode;
    Row row;  // the levels past those in use are 0

    bool operator==(const Binding&) const = default;
  };

  // Bindings to write in one change of the keymap, not before `settledAt` (seconds on the clock
  // that times the key-ups); none when `batch` is empty.
  struct Rebinding {
    std::vector<Binding> batch;
    double settledAt = 0;
  };

  // A keycode and level to press, once `rebinding` is written.
  struct Press {
    TextKey key;
    Rebinding rebinding;
  };

  // How long, in seconds, a binding stays after its last key-up: long enough for a terminal, a GTK
  // and a Qt text window and a browser that two busy programs starve of processor time on a
  // two-core machine.
  static constexpr double kSettleTime = 0.5;
  // A level that settles this much after the first of a batch still joins it.
  static constexpr double kBatchSlack = 0.05;

  TextKeys() = default;
  // `spare`: the keycodes to lend, all without a keysym; `levels`: how many levels of each the
  // keyboard can choose between, at most kMostLevels.
  TextKeys(const std::vector<uint8_t>& spare, size_t levels);

  size_t levels() const { return levels_; }

  // The keysyms that lent keycodes will be asked for next, in order; replaces the ones told before.
  void expect(std::vector<uint32_t> keysyms);

  // A level that types `keysym`, one of the levels in `reachable` (bit n: level n), from now on
  // held down with its keycode; `preferred` is taken over another level that types it already.
  // `now` is on the clock of the key-ups. None when every keycode is held.
  std::optional<Press> pressLevel(uint32_t keysym, unsigned reachable, uint8_t preferred,
                                  double now);
  // A keycode bound to `row` as a whole, for a keyboard state in which the level cannot be chosen,
  // from now on held down; its level is 0. None when every keycode is held.
  std::optional<Press> pressRow(const Row& row);
  // The held keycode that was pressed for `keysym`, no longer held from `now` on; none when no
  // such keycode is held.
  std::optional<uint8_t> release(uint32_t keysym, double now);
  // Every keycode that was bound, back to its empty binding, once `settleTime` has passed since the
  // last key-up of each.
  Rebinding restore(double settleTime = kSettleTime);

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
  // Moves past `keysym` in the expected keysyms, when it is among the next few.
  void consume(uint32_t keysym);
  // Binds `keysym`, and with it the next expected keysyms that no level has, to free levels in
  // `reachable`.
  Rebinding bindBatch(uint32_t keysym, unsigned reachable, double now);

  std::vector<Key> keys_;
  std::vector<uint32_t> expected_;
  size_t cursor_ = 0;  // the next of expected_ to be asked for
  size_t levels_ = 1;
  uint64_t uses_ = 0;
};

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_TEXT_KEYS_H_
