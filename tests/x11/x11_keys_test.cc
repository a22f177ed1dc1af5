// The X11 platform's tables and its lending of keycodes to text, without a server.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "platform/linux/key_positions.h"
#include "platform/x11/legacy_keysyms.h"
#include "platform/x11/text_keys.h"
#include "synth/key_tables.h"

namespace input_relay::x11 {

namespace {

TEST(X11KeyPositions, EveryKeyTheRelayPostsHasItsOwnPosition) {
  std::set<uint16_t> evdevCodes;
  int keys = 0;
  for (int64_t code = -1; code <= 300; ++code) {
    std::optional<CGKeyCode> macCode = lookupKeyCode(code);
    if (std::optional<ModifierKey> modifier = lookupModifierKey(code)) macCode = modifier->code;
    if (!macCode) continue;
    ++keys;
    std::optional<uint16_t> evdevCode = evdevCodeAt(*macCode);
    ASSERT_TRUE(evdevCode) << "Windows code " << code;
    EXPECT_TRUE(evdevCodes.insert(*evdevCode).second) << "evdev code " << *evdevCode << " twice";
  }
  EXPECT_EQ(keys, 102);
  for (CGKeyCode unposted : {0x34, 0x36, 0x39, 0x7F, 0x80, 0xFFFF}) {
    EXPECT_FALSE(evdevCodeAt(unposted)) << unposted;
  }
}

TEST(X11TextKeysyms, EachCharacterHasItsKeysym) {
  struct Case {
    char32_t c;
    std::optional<uint32_t> keysym;
  };
  const Case cases[] = {
      {U'a', 0x61},
      {U' ', 0x20},
      {U'~', 0x7E},
      {U'\u00A0', 0xA0},
      {U'é', 0xE9},
      {U'ÿ', 0xFF},
      {U'\u0100', 0x1000100},
      {U'中', 0x1004E2D},
      {U'\uFFFD', 0x100FFFD},
      {U'😀', 0x101F600},
      {0x10FFFF, 0x110FFFF},
      // Controls with a key of their own; a line feed is Return.
      {U'\b', 0xFF08},
      {U'\t', 0xFF09},
      {U'\n', 0xFF0D},
      {U'\r', 0xFF0D},
      {U'\x1B', 0xFF1B},
      {U'\x7F', 0xFFFF},
      // Nothing types these.
      {0, std::nullopt},
      {1, std::nullopt},
      {0x85, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(keysymFor(c.c), c.keysym);
  }
}

TEST(X11TextKeysyms, OlderKeysymsHaveTheirCharacters) {
  const std::pair<uint32_t, std::optional<char32_t>> cases[] = {
      {0x6d0, U'п'},         // Cyrillic_pe, as a Russian layout has it
      {0x7e1, U'α'},         // Greek_alpha
      {0x1a1, U'Ą'},         // Latin-2's first
      {0x20ac, U'€'},        // EuroSign
      {0x61, std::nullopt},  // Latin-1 keysyms are their characters already
      {0x100043f, std::nullopt},
      {0xff0d, std::nullopt},
  };
  for (const auto& [keysym, character] : cases) {
    SCOPED_TRACE(keysym);
    EXPECT_EQ(characterOfLegacyKeysym(keysym), character);
  }
}

// A chunk is one character only when it is one: otherwise each of its units is one, a surrogate
// out of a pair standing for U+FFFD.
TEST(X11TextKeysyms, AChunkIsItsCharacterOrEachOfItsUnits) {
  const std::pair<std::u16string, std::u32string> cases[] = {
      {u"a", U"a"},
      {u"😀", U"😀"},
      {{0xDBFF, 0xDFFF}, {0x10FFFF}},
      {{0xDE00}, U"\uFFFD"},
      {{0xD83D}, U"\uFFFD"},
      {{0xD83D, u'A'}, U"\uFFFDA"},
      {{0xD83D, 0xD83D}, U"\uFFFD\uFFFD"},
      {{0xDE00, 0xD83D}, U"\uFFFD\uFFFD"},
      {u"", U""},
  };
  for (const auto& [chunk, characters] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(chunk.begin(), chunk.end())));
    EXPECT_EQ(charactersOf(chunk), characters);
  }
}

class TextKeysTest : public ::testing::Test {
 protected:
  using Row = TextKeys::Row;
  using Rebinding = std::tuple<uint8_t, Row, double>;
  static constexpr unsigned kBoth = 0b11;
  static constexpr double kSettle = TextKeys::kSettleTime;

  static TextKeys lend(const std::vector<uint8_t>& spare, size_t levels = 2) {
    return TextKeys(spare, levels);
  }

  // What the keyboard would write: each change of the keymap that the plan asks for.
  void write(const TextKeys::Rebinding& rebinding) {
    if (rebinding.batch.empty()) return;
    ++changes;
    for (const TextKeys::Binding& binding : rebinding.batch) {
      rebindings.emplace_back(binding.keycode, binding.row, rebinding.settledAt);
    }
  }

  std::optional<TextKey> press(TextKeys& keys, uint32_t keysym, unsigned reachable,
                               uint8_t preferred, double now) {
    std::optional<TextKeys::Press> planned = keys.pressLevel(keysym, reachable, preferred, now);
    if (!planned) return std::nullopt;
    write(planned->rebinding);
    return planned->key;
  }

  std::optional<TextKey> pressRow(TextKeys& keys, const Row& row) {
    std::optional<TextKeys::Press> planned = keys.pressRow(row);
    if (!planned) return std::nullopt;
    write(planned->rebinding);
    return planned->key;
  }

  // Presses and releases `keysym` at `now`, and tells where it was typed.
  std::optional<TextKey> type(TextKeys& keys, uint32_t keysym, double now,
                              unsigned reachable = kBoth, uint8_t preferred = 0) {
    std::optional<TextKey> key = press(keys, keysym, reachable, preferred, now);
    if (key) {
      EXPECT_EQ(keys.release(keysym, now), key->keycode);
    }
    return key;
  }

  std::vector<Rebinding> rebindings;
  int changes = 0;  // the keymap changes the rebindings came in
};

TEST_F(TextKeysTest, EachLevelIsBoundOnItsOwnAndAKeysymKeepsItsLevel) {
  TextKeys keys = lend({200, 201});
  EXPECT_EQ(type(keys, 'a', 1.0), (TextKey{200, 0}));
  EXPECT_EQ(type(keys, 'b', 2.0), (TextKey{200, 1}));
  EXPECT_EQ(type(keys, 'c', 3.0), (TextKey{201, 0}));
  EXPECT_EQ(type(keys, 'a', 4.0), (TextKey{200, 0}));
  EXPECT_EQ(type(keys, 'b', 5.0), (TextKey{200, 1}));
  // Binding a level leaves the other level's keysym as it was.
  EXPECT_EQ(rebindings,
            (std::vector<Rebinding>{{200, {'a', 0}, 0}, {200, {'a', 'b'}, 0}, {201, {'c', 0}, 0}}));
}

TEST_F(TextKeysTest, TheKeysymsExpectedNextAreBoundInOneChangeOnEveryGroup) {
  TextKeys keys = lend({200, 201}, TextKeys::kMostLevels);
  constexpr unsigned kEvery = 0xFF;
  keys.expect({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'a'});
  EXPECT_EQ(type(keys, 'a', 1.0, kEvery), (TextKey{200, 0}));
  EXPECT_EQ(changes, 1);
  for (uint8_t level = 1; level < TextKeys::kMostLevels; ++level) {
    EXPECT_EQ(type(keys, 'a' + level, 1.0, kEvery), (TextKey{200, level}));
  }
  EXPECT_EQ(type(keys, 'i', 1.0, kEvery), (TextKey{201, 0}));
  EXPECT_EQ(type(keys, 'a', 1.0, kEvery), (TextKey{200, 0}));
  EXPECT_EQ(rebindings, (std::vector<Rebinding>{{200, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 0},
                                                {201, {'i'}, 0}}));
  EXPECT_EQ(changes, 1);
}

TEST_F(TextKeysTest, TheLeastRecentlyUsedLevelIsReboundOnceSettled) {
  TextKeys keys = lend({200});
  type(keys, 'a', 1.0);
  type(keys, 'b', 2.0);
  type(keys, 'a', 3.0);
  rebindings.clear();
  EXPECT_EQ(type(keys, 'c', 4.0), (TextKey{200, 1}));  // b's
  EXPECT_EQ(type(keys, 'b', 5.0), (TextKey{200, 0}));  // a's
  EXPECT_EQ(rebindings, (std::vector<Rebinding>{{200, {'a', 'c'}, 2.0 + kSettle},
                                                {200, {'b', 'c'}, 3.0 + kSettle}}));
}

TEST_F(TextKeysTest, OnlyReachableLevelsAreUsedAndThePreferredOneFirst) {
  TextKeys keys = lend({200, 201});
  EXPECT_EQ(type(keys, 'a', 1.0, 0b01), (TextKey{200, 0}));
  EXPECT_EQ(type(keys, 'b', 1.0, 0b10), (TextKey{200, 1}));
  // 'b' is bound where it cannot be reached now: bound again where it can.
  EXPECT_EQ(type(keys, 'b', 2.0, 0b01), (TextKey{201, 0}));
  EXPECT_EQ(type(keys, 'b', 3.0, 0b11, 1), (TextKey{200, 1}));
  EXPECT_EQ(type(keys, 'b', 3.0, 0b11, 0), (TextKey{201, 0}));
  EXPECT_EQ(type(keys, 'c', 3.0, 0), std::nullopt);
}

TEST_F(TextKeysTest, AHeldKeycodeIsNeitherReboundNorPressedAgainUntilItsKeyUp) {
  TextKeys keys = lend({200, 201});
  EXPECT_EQ(press(keys, 'a', kBoth, 0, 1.0), (TextKey{200, 0}));
  // Its other level is free, but the keycode is down.
  EXPECT_EQ(press(keys, 'b', kBoth, 0, 1.0), (TextKey{201, 0}));
  EXPECT_EQ(press(keys, 'c', kBoth, 0, 1.0), std::nullopt);
  EXPECT_EQ(keys.release('c', 1.0), std::nullopt);
  EXPECT_EQ(keys.release('a', 1.0), 200);
  EXPECT_EQ(keys.release('a', 1.0), std::nullopt);  // no longer held
  EXPECT_EQ(press(keys, 'c', kBoth, 0, 1.0), (TextKey{200, 1}));
  EXPECT_EQ(keys.release('b', 2.0), 201);
  EXPECT_EQ(rebindings.size(), 3U);
}

TEST_F(TextKeysTest, AWholeRowTakesAKeycodeOnceEveryLevelOfItHasSettled) {
  TextKeys keys = lend({200, 201});
  type(keys, 'a', 1.0);
  type(keys, 'b', 2.0);
  type(keys, 'c', 3.0);
  rebindings.clear();
  // The keycode whose levels were all used longest ago, once the later of them has settled.
  EXPECT_EQ(pressRow(keys, {'x', 'X'}), (TextKey{200, 0}));
  EXPECT_EQ(keys.release('x', 4.0), 200);
  EXPECT_EQ(pressRow(keys, {'x', 'X'}), (TextKey{200, 0}));  // bound already
  EXPECT_EQ(keys.release('x', 5.0), 200);
  // A press of the whole row may have typed any level of it: each waits for that key-up.
  EXPECT_EQ(type(keys, 'd', 6.0), (TextKey{201, 1}));
  EXPECT_EQ(type(keys, 'e', 7.0), (TextKey{201, 0}));
  EXPECT_EQ(type(keys, 'f', 8.0), (TextKey{200, 0}));
  EXPECT_EQ(rebindings, (std::vector<Rebinding>{{200, {'x', 'X'}, 2.0 + kSettle},
                                                {201, {'c', 'd'}, 0},
                                                {201, {'e', 'd'}, 3.0 + kSettle},
                                                {200, {'f', 'X'}, 5.0 + kSettle}}));
}

TEST_F(TextKeysTest, RestoreEmptiesEveryBoundKeycodeOnce) {
  TextKeys keys = lend({200, 201, 202});
  type(keys, 'a', 5.0);
  type(keys, 'b', 6.0);
  type(keys, 'c', 7.0);
  rebindings.clear();
  changes = 0;
  write(keys.restore());
  write(keys.restore());
  // In one change, once the last of them has settled.
  EXPECT_EQ(rebindings,
            (std::vector<Rebinding>{{200, {}, 7.0 + kSettle}, {201, {}, 7.0 + kSettle}}));
  EXPECT_EQ(changes, 1);
}

TEST_F(TextKeysTest, AReplacedKeymapKeepsWhatItLeftAlone) {
  TextKeys keys = lend({200, 201, 202}, 1);
  for (uint32_t keysym : {'a', 'b', 'c'}) type(keys, keysym, 1.0, 1);
  // 200 still types a, 201 lost its binding, 202 is a key of the new keymap.
  keys.reconcile([](uint8_t keycode, const Row& row) {
    uint32_t bound = keycode == 200 ? 'a' : keycode == 201 ? 'b' : 'c';
    EXPECT_EQ(row, (Row{bound, 0}));
    if (keycode == 200) return TextKeys::Found::asBound;
    if (keycode == 201) return TextKeys::Found::empty;
    return TextKeys::Found::taken;
  });
  rebindings.clear();
  EXPECT_EQ(type(keys, 'a', 2.0, 1), (TextKey{200, 0}));
  EXPECT_EQ(type(keys, 'b', 2.0, 1), (TextKey{201, 0}));  // free again, and bound anew
  EXPECT_EQ(type(keys, 'c', 3.0, 1), (TextKey{200, 0}));  // 202 is gone; a's is the oldest
  EXPECT_FALSE(keys.lends(202));
  EXPECT_EQ(rebindings,
            (std::vector<Rebinding>{{201, {'b', 0}, 0}, {200, {'c', 0}, 2.0 + kSettle}}));
}

TEST_F(TextKeysTest, NoSpareKeycodesTypeNothing) {
  TextKeys keys = lend({});
  EXPECT_EQ(press(keys, 'a', kBoth, 0, 1.0), std::nullopt);
  EXPECT_EQ(pressRow(keys, {'a', 'a'}), std::nullopt);
  EXPECT_TRUE(rebindings.empty());
}

}  // namespace

}  // namespace input_relay::x11
