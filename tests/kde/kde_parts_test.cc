// The parts of the KDE platform that need no compositor: the keystrokes that type characters in a
// keymap like KWin's, and the wheel's values.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <numeric>
#include <vector>

#include "platform/kde/pointer.h"
#include "platform/kde/text.h"

namespace input_relay::kde {

namespace {

// Linux's evdev codes (linux/input-event-codes.h).
constexpr uint32_t kKeyQ = 16;
constexpr uint32_t kKeyA = 30;
constexpr uint32_t kKeyEnter = 28;
constexpr uint32_t kKeyApostrophe = 40;
constexpr uint32_t kKeyLeftShift = 42;
constexpr uint32_t kKeyRightAlt = 100;

struct Keymap {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, xkb_keymap_unref};

  explicit Keymap(const char* layouts) {
    xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
    keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  }
};

struct StrokeCase {
  const char* layouts;
  char32_t character;
  std::optional<Keystroke> stroke;
};

std::ostream& operator<<(std::ostream& out, const StrokeCase& c) {
  return out << c.layouts << " U+" << std::hex << static_cast<unsigned>(c.character);
}

class StrokeTest : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeTest, ACharacterIsTypedByItsKeyWithTheModifierKeysOfItsLevel) {
  Keymap keymap(GetParam().layouts);
  ASSERT_NE(keymap.keymap, nullptr);
  LayoutText text(keymap.keymap.get());
  std::optional<Keystroke> stroke = text.keystrokeFor(GetParam().character);
  ASSERT_EQ(stroke.has_value(), GetParam().stroke.has_value());
  if (!stroke) return;
  EXPECT_EQ(stroke->code, GetParam().stroke->code);
  EXPECT_EQ(stroke->modifiers, GetParam().stroke->modifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StrokeTest,
    ::testing::Values(StrokeCase{"us", U'a', Keystroke{{}, kKeyA}},
                      StrokeCase{"us", U'A', Keystroke{{kKeyLeftShift}, kKeyA}},
                      StrokeCase{"us", U'\n', Keystroke{{}, kKeyEnter}},
                      StrokeCase{"us", U'\r', Keystroke{{}, kKeyEnter}},
                      StrokeCase{"us", U'"', Keystroke{{kKeyLeftShift}, kKeyApostrophe}},
                      // The third level, through AltGr (the right Alt key in German layouts).
                      StrokeCase{"de", U'@', Keystroke{{kKeyRightAlt}, kKeyQ}},
                      StrokeCase{"de", U'ä', Keystroke{{}, kKeyApostrophe}},
                      StrokeCase{"de", U'Ä', Keystroke{{kKeyLeftShift}, kKeyApostrophe}},
                      // Dead keys type no character of their own.
                      StrokeCase{"de", U'`', std::nullopt}, StrokeCase{"de", U'^', std::nullopt},
                      StrokeCase{"us", U'ä', std::nullopt}, StrokeCase{"us", U'\x01', std::nullopt},
                      // Only the first layout counts: the relay cannot know or choose the group.
                      StrokeCase{"us,de", U'ä', std::nullopt},
                      StrokeCase{"de,us", U'ä', Keystroke{{}, kKeyApostrophe}}));

TEST(LayoutTextTest, TheFirstUntypableCharacterIsNamedWholeAndSurrogatesAloneAreUntypable) {
  Keymap keymap("us");
  ASSERT_NE(keymap.keymap, nullptr);
  LayoutText text(keymap.keymap.get());
  struct Case {
    std::vector<uint16_t> units;
    std::optional<char32_t> untypable;
  };
  const std::vector<Case> cases = {
      {{'h', 'i', '!', '\n'}, std::nullopt},
      {{'a', 0x4E2D, 'b', 0x00E4}, 0x4E2D},
      {{'a', 0xD83D, 0xDE00}, 0x1F600},  // a pair names its character
      {{'a', 0xD83D, 'b'}, 0xFFFD},      // a high surrogate without its partner
      {{0xDE00}, 0xFFFD},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text.firstUntypable(c.units), c.untypable) << c.units.size();
  }
}

// KWin that types keysyms takes every character with one: controls without a key of their own and
// what xkbcommon has none for are the only ones refused.
TEST(KeysymTextTest, TheFirstCharacterWithoutAKeysymIsNamedAndAstralCharactersHaveTheirs) {
  struct Case {
    std::vector<uint16_t> units;
    std::optional<char32_t> without;
  };
  const std::vector<Case> cases = {
      {{'a', 0x00E9, 0x4E2D, 0xD83D, 0xDC4B, '\n', '\t'}, std::nullopt},
      {{'a', 0x01, 'b'}, 0x01},
      {{0x4E2D, 0x85}, 0x85},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstWithoutKeysym(c.units), c.without) << c.units.size();
  }
  EXPECT_EQ(keysymOfCharacter(U'\U0001F44B'), 0x101F44Bu);
}

TEST(AxisValuesTest, PixelsBecomeWheelValuesWithNothingLostToRounding) {
  // 100 pixels are a step of 15; in the wire's 1/256, 33 pixels are 1267.2.
  struct Case {
    std::vector<int64_t> pixels;
    std::vector<wl_fixed_t> values;
  };
  const std::vector<Case> cases = {
      {{100}, {15 * 256}},
      {{-100, 200}, {-15 * 256, 30 * 256}},
      {{50, 50}, {1920, 1920}},
      {{33, 33, 34}, {1267, 1267, 1306}},
      {{1, 1, 1, 1, 1}, {38, 38, 39, 38, 39}},
      {{-33, -33, -34}, {-1267, -1267, -1306}},
  };
  for (const Case& c : cases) {
    AxisValues axis;
    std::vector<wl_fixed_t> values;
    for (int64_t pixels : c.pixels) values.push_back(axis.add(pixels));
    EXPECT_EQ(values, c.values);
  }
}

}  // namespace

}  // namespace input_relay::kde
