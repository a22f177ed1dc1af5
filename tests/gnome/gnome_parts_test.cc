// The GNOME platform's decisions that need no desktop: which monitor's stream a point goes to, and
// which characters mutter types right through a keysym of a layout.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/gnome/monitors.h"
#include "platform/gnome/text.h"

namespace input_relay::gnome {

namespace {

TEST(GnomeMonitors, APointGoesToTheStreamOfItsMonitorRelativeToThatMonitor) {
  // A scaled monitor right of and lower than an unscaled one at the origin: its stream counts
  // physical pixels from its own corner.
  const std::vector<Monitor> monitors = {
      {"DP-1", 0, 0, 800, 600, 1, "/stream/1"},
      {"DP-2", 800, 100, 512, 384, 2, "/stream/2"},
  };
  struct Case {
    double x;
    double y;
    size_t monitor;
    double streamX;
    double streamY;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0},
      {799.5, 599, 0, 799.5, 599},
      {800, 100, 1, 0, 0},
      {1000.25, 300, 1, 400.5, 400},
      // Off every monitor: to the nearest, brought to its last whole pixel.
      {5000, 300, 1, 1022, 400},
      {900, 50, 1, 200, 0},
      {-10, 700, 0, 0, 599},
      {1000, 500, 1, 400, 766},
      {850, 600, 0, 799, 599},
      // Not a number: the layout's start.
      {NAN, NAN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<StreamPoint> point = streamPointAt(monitors, c.x, c.y);
    ASSERT_TRUE(point) << c.x << ", " << c.y;
    EXPECT_EQ(point->monitor, c.monitor) << c.x << ", " << c.y;
    EXPECT_EQ(point->x, c.streamX) << c.x << ", " << c.y;
    EXPECT_EQ(point->y, c.streamY) << c.x << ", " << c.y;
  }
  EXPECT_FALSE(streamPointAt({}, 1, 1));
}

class Keymap {
 public:
  explicit Keymap(const char* layout) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  ~Keymap() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
  }
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;
  xkb_keymap* get() const { return keymap_; }

 private:
  xkb_context* context_;
  xkb_keymap* keymap_;
};

struct KeysymCase {
  const char* layout;
  char32_t character;
  std::optional<uint32_t> keysym;
};

class GnomeKeysymTest : public ::testing::TestWithParam<KeysymCase> {};

TEST_P(GnomeKeysymTest, MutterTypesTheKeysymWhereItFindsItFirstAtALevelItReaches) {
  Keymap keymap(GetParam().layout);
  ASSERT_NE(keymap.get(), nullptr);
  TypableKeysyms keysyms(keymap.get());
  EXPECT_EQ(keysyms.keysymFor(GetParam().character), GetParam().keysym);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GnomeKeysymTest,
    ::testing::Values(
        // The first level, Shift's, and the controls a key types.
        KeysymCase{"us", U'a', XKB_KEY_a}, KeysymCase{"us", U'A', XKB_KEY_A},
        KeysymCase{"us", U'~', XKB_KEY_asciitilde}, KeysymCase{"us", U'\n', XKB_KEY_Return},
        KeysymCase{"us", U'\t', XKB_KEY_Tab},
        // Neither on the layout nor in another group.
        KeysymCase{"us", U'\u00e9', std::nullopt}, KeysymCase{"us,fr", U'\u00e9', std::nullopt},
        KeysymCase{"us", U'\u4e2d', std::nullopt},
        // AltGr's level, where the layout has AltGr.
        KeysymCase{"de", U'@', XKB_KEY_at}, KeysymCase{"de", U'\u20ac', XKB_KEY_EuroSign},
        KeysymCase{"de", U'\u00fc', XKB_KEY_udiaeresis},
        // The fourth level of the first key that has it, though a later key has it on Shift's.
        KeysymCase{"de", U'\u00b0', std::nullopt}, KeysymCase{"de", U'\u00bf', std::nullopt},
        // A dead key types no character.
        KeysymCase{"de", U'^', std::nullopt},
        // Cyrillic letters carry legacy keysyms.
        KeysymCase{"ru", U'\u0436', XKB_KEY_Cyrillic_zhe}));

// The keysyms that a keymap of the relay's binds to keys of their own: every character a key could
// type, controls only where a key of their own stands for them.
TEST(KeysymForAnyCharacter, EveryCharacterHasItsKeysymAndControlsOnlyTheirKeys) {
  struct Case {
    char32_t character;
    std::optional<uint32_t> keysym;
  };
  const std::vector<Case> cases = {
      {U'a', XKB_KEY_a},       {U'\u00e9', XKB_KEY_eacute}, {U'\u20ac', XKB_KEY_EuroSign},
      {U'\u4e2d', 0x1004E2D},  {U'\U0001F44B', 0x101F44B},  {U'\n', XKB_KEY_Return},
      {U'\t', XKB_KEY_Tab},    {U'\x1b', XKB_KEY_Escape},   {U'\x7f', XKB_KEY_Delete},
      {U'\x01', std::nullopt}, {U'\x0b', std::nullopt},     {U'\x85', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keysymForAnyCharacter(c.character), c.keysym) << static_cast<uint32_t>(c.character);
  }
}

// Each keymap of the relay's keeps the characters the one before was made for on their keys, so
// that a key mutter delivers after the new keymap still types what it typed, and binds the next
// characters on the other half of the keys.
TEST(TextKeyPlan, ANewKeymapKeepsTheLastOnesCharactersWhereTheyWere) {
  struct Case {
    const char* name;
    std::optional<TextKeyPlan> installed;
    std::vector<uint32_t> needed;
    size_t keys;
    TextKeyPlan next;
  };
  const std::vector<Case> cases = {
      {"the first on every other key, repeats skipped",
       std::nullopt,
       {'a', 'b', 'a', 'c', 'd'},
       6,
       {{'a', 0, 'b', 0, 'c', 0}, 0}},
      {"the next beside them, those already bound skipped",
       TextKeyPlan{{'a', 0, 'b', 0, 'c', 0}, 0},
       {'d', 'b', 'e', 'f', 'g'},
       6,
       {{'a', 'd', 'b', 'e', 'c', 'f'}, 1}},
      {"the one after keeps only the last one's",
       TextKeyPlan{{'a', 'd', 'b', 'e', 'c', 'f'}, 1},
       {'g'},
       6,
       {{'g', 'd', 0, 'e', 0, 'f'}, 0}},
      {"a single key has no other half", TextKeyPlan{{'a'}, 0}, {'b', 'c'}, 1, {{'b'}, 0}},
  };
  for (const Case& c : cases) {
    TextKeyPlan next = planTextKeys(c.installed, c.needed, c.keys);
    EXPECT_EQ(next.keysyms, c.next.keysyms) << c.name;
    EXPECT_EQ(next.half, c.next.half) << c.name;
  }
}

}  // namespace

}  // namespace input_relay::gnome
