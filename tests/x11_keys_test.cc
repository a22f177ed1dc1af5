// The X11 platform's tables and its lending of keycodes to text, without a server.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "platform/x11_key_positions.h"
#include "platform/x11_text_keys.h"
#include "synth/key_tables.h"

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

TEST(X11TextKeysyms, EachChunkHasTheKeysymOfItsCharacter) {
  struct Case {
    std::u16string chunk;
    std::optional<uint32_t> keysym;
  };
  const Case cases[] = {
      {u"a", 0x61},
      {u" ", 0x20},
      {u"~", 0x7E},
      {u"\u00A0", 0xA0},
      {u"é", 0xE9},
      {u"ÿ", 0xFF},
      {u"\u0100", 0x1000100},
      {u"中", 0x1004E2D},
      {u"\uFFFD", 0x100FFFD},
      {u"😀", 0x101F600},
      {{0xDBFF, 0xDFFF}, 0x110FFFF},
      // Surrogates that are not a pair.
      {{0xDE00}, 0x100FFFD},
      {{0xD83D}, 0x100FFFD},
      {{0xD83D, u'A'}, 0x100FFFD},
      {{0xD83D, 0xD83D}, 0x100FFFD},
      // Controls with a key of their own; a line feed is Return.
      {u"\b", 0xFF08},
      {u"\t", 0xFF09},
      {u"\n", 0xFF0D},
      {u"\r", 0xFF0D},
      {u"\x1B", 0xFF1B},
      {u"\x7F", 0xFFFF},
      // Nothing types these.
      {u"", std::nullopt},
      {{0x0000}, std::nullopt},
      {u"\x01", std::nullopt},
      {u"\x85", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.chunk.begin(), c.chunk.end())));
    EXPECT_EQ(keysymForText(c.chunk), c.keysym);
  }
}

class TextKeysTest : public ::testing::Test {
 protected:
  using Rebinding = std::tuple<uint8_t, uint32_t, double>;

  TextKeys lend(const std::vector<uint8_t>& spare) {
    return TextKeys(spare, [this](uint8_t keycode, uint32_t keysym, double settledAt) {
      rebindings.emplace_back(keycode, keysym, settledAt);
    });
  }

  std::vector<Rebinding> rebindings;
};

TEST_F(TextKeysTest, AKeysymKeepsItsKeycodeWhileOthersComeAndGo) {
  TextKeys keys = lend({200, 201, 202});
  EXPECT_EQ(keys.press('a'), 200);
  EXPECT_EQ(keys.release('a', 1.0), 200);
  EXPECT_EQ(keys.press('b'), 201);
  EXPECT_EQ(keys.release('b', 2.0), 201);
  EXPECT_EQ(keys.press('a'), 200);
  EXPECT_EQ(keys.release('a', 3.0), 200);
  EXPECT_EQ(rebindings, (std::vector<Rebinding>{{200, 'a', 0}, {201, 'b', 0}}));
}

TEST_F(TextKeysTest, TheLeastRecentlyUsedKeycodeIsRebound) {
  TextKeys keys = lend({200, 201});
  for (uint32_t keysym : {'a', 'b'}) {
    ASSERT_TRUE(keys.press(keysym));
    ASSERT_TRUE(keys.release(keysym, 1.0));
  }
  ASSERT_TRUE(keys.press('a'));
  ASSERT_TRUE(keys.release('a', 2.0));
  rebindings.clear();
  EXPECT_EQ(keys.press('c'), 201);  // b's
  EXPECT_EQ(keys.release('c', 3.0), 201);
  EXPECT_EQ(keys.press('b'), 200);  // a's
  // Not before each old binding has settled.
  EXPECT_EQ(rebindings, (std::vector<Rebinding>{{201, 'c', 1.0 + TextKeys::kSettleTime},
                                                {200, 'b', 2.0 + TextKeys::kSettleTime}}));
}

TEST_F(TextKeysTest, AHeldKeycodeKeepsItsBindingUntilItsKeyUp) {
  TextKeys keys = lend({200, 201});
  EXPECT_EQ(keys.press('a'), 200);
  EXPECT_EQ(keys.press('b'), 201);
  EXPECT_EQ(keys.press('c'), std::nullopt);  // both held
  EXPECT_EQ(keys.release('c', 1.0), std::nullopt);
  EXPECT_EQ(keys.release('a', 1.0), 200);
  EXPECT_EQ(keys.release('a', 1.0), std::nullopt);  // no longer held
  EXPECT_EQ(keys.press('c'), 200);
  EXPECT_EQ(keys.release('b', 2.0), 201);
  EXPECT_EQ(rebindings.size(), 3U);
}

TEST_F(TextKeysTest, RestoreEmptiesEveryBoundKeycodeOnce) {
  TextKeys keys = lend({200, 201, 202});
  ASSERT_TRUE(keys.press('a'));
  ASSERT_TRUE(keys.release('a', 5.0));
  ASSERT_TRUE(keys.press('b'));
  ASSERT_TRUE(keys.release('b', 6.0));
  rebindings.clear();
  keys.restore();
  keys.restore();
  EXPECT_EQ(rebindings, (std::vector<Rebinding>{{200, 0, 5.0 + TextKeys::kSettleTime},
                                                {201, 0, 6.0 + TextKeys::kSettleTime}}));
}

TEST_F(TextKeysTest, AReplacedKeymapKeepsWhatItLeftAlone) {
  TextKeys keys = lend({200, 201, 202});
  for (uint32_t keysym : {'a', 'b', 'c'}) {
    ASSERT_TRUE(keys.press(keysym));
    ASSERT_TRUE(keys.release(keysym, 1.0));
  }
  // 200 still types a, 201 lost its binding, 202 is a key of the new keymap.
  keys.reconcile([](uint8_t keycode) -> uint32_t {
    if (keycode == 200) return 'a';
    if (keycode == 201) return 0;
    return 'q';
  });
  rebindings.clear();
  EXPECT_EQ(keys.press('a'), 200);
  EXPECT_EQ(keys.release('a', 2.0), 200);
  EXPECT_EQ(keys.press('b'), 201);  // free again, and bound anew
  EXPECT_EQ(keys.release('b', 2.0), 201);
  EXPECT_EQ(keys.press('c'), 200);  // 202 is gone; a's is the least recently used
  EXPECT_EQ(rebindings,
            (std::vector<Rebinding>{{201, 'b', 0}, {200, 'c', 2.0 + TextKeys::kSettleTime}}));
}

TEST_F(TextKeysTest, NoSpareKeycodesTypeNothing) {
  TextKeys keys = lend({});
  EXPECT_EQ(keys.press('a'), std::nullopt);
  EXPECT_TRUE(rebindings.empty());
}

}  // namespace
