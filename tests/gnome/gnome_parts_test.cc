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

// A keymap of the relay's after another keeps the characters of the keys typed lately where they
// were, so that a key mutter delivers after the new keymap still types what it typed, and those
// needed again; the next characters go on the other keys.
TEST(TextKeys, ANewKeymapKeepsTheCharactersOfTheKeysTypedLately) {
  struct Case {
    const char* name;
    AddedKeysyms installed;
    std::vector<bool> recent;
    std::vector<uint32_t> needed;
    AddedKeysyms next;
  };
  // Four keys each.
  const std::vector<Case> cases = {
      {"the first from the lowest key, repeats skipped",
       {},
       {},
       {'a', 'b', 'a', 'c'},
       {'a', 'b', 'c', 0}},
      {"recent keys and needed characters stay",
       {'a', 'b', 'c', 'd'},
       {false, true, false, false},
       {'e', 'c', 'f', 'g'},
       {'e', 'b', 'c', 'f'}},
      {"as many as fit",
       {'a', 'b', 'c', 'd'},
       {true, true, true, false},
       {'e', 'f'},
       {'a', 'b', 'c', 'e'}},
      {"none where every key was typed lately",
       {'a', 'b', 'c', 'd'},
       {true, true, true, true},
       {'e'},
       {'a', 'b', 'c', 'd'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planTextKeys(c.installed, c.recent, c.needed, 4), c.next) << c.name;
  }
}

}  // namespace

}  // namespace input_relay::gnome
