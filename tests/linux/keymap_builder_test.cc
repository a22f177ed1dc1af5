// The layouts' keys and the keymaps of the relay's own that the wlroots, KDE and GNOME backends
// build with libxkbcommon, compiled back as a client of the compositor would compile them.
#include "platform/linux/keymap_builder.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/key_positions.h"
#include "platform/linux/xkb_layout.h"

namespace input_relay {

namespace {

// The keymap text compiled as a client of the compositor compiles it.
class Compiled {
 public:
  explicit Compiled(const std::string& text) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    keymap_ = xkb_keymap_new_from_string(context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                         XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  ~Compiled() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
  }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  bool ok() const { return keymap_ != nullptr; }
  // What the key of `code` types with `mods` in `layout`.
  xkb_keysym_t typed(uint32_t code, uint32_t mods = 0, uint32_t layout = 0) const {
    xkb_state* state = xkb_state_new(keymap_);
    xkb_state_update_mask(state, mods, 0, 0, 0, 0, layout);
    xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, code + kKeycodeOffset);
    xkb_state_unref(state);
    return keysym;
  }

 private:
  xkb_context* context_;
  xkb_keymap* keymap_;
};

std::unique_ptr<KeymapBuilder> compile(const char* layout, size_t textKeys = 64,
                                       TextPlaces places = TextPlaces::namedKeys) {
  LayoutNames names;
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layout;
  return KeymapBuilder::compile(names, textKeys, places);
}

TEST(WaylandKeymap, FindsTheKeyAndModifiersThatTypeACharacterOfTheLayout) {
  std::unique_ptr<KeymapBuilder> us = compile("us");
  ASSERT_NE(us, nullptr);
  Compiled plain(us->text({}));
  ASSERT_TRUE(plain.ok());
  for (uint32_t keysym :
       {XKB_KEY_a, XKB_KEY_A, XKB_KEY_exclam, XKB_KEY_space, XKB_KEY_asciitilde}) {
    std::optional<LayoutKey> key = us->find(keysym);
    ASSERT_TRUE(key) << keysym;
    EXPECT_EQ(plain.typed(key->code, key->mods, key->layout), keysym) << keysym;
    EXPECT_EQ(key->mods & (us->masks().control | us->masks().alt | us->masks().super), 0U);
  }
  EXPECT_EQ(us->find(XKB_KEY_A)->mods, us->masks().shift);
  EXPECT_FALSE(us->find(XKB_KEY_eacute)) << "no key of a US layout types an e with an acute";
}

TEST(WaylandKeymap, ReachesTheThirdLevelAndOtherLayoutsThroughTheModifierState) {
  // German: the euro sign on E with AltGr; a second layout, Greek, reached by its group alone.
  std::unique_ptr<KeymapBuilder> german = compile("de,gr");
  ASSERT_NE(german, nullptr);
  Compiled plain(german->text({}));
  ASSERT_TRUE(plain.ok());
  for (uint32_t keysym : {XKB_KEY_EuroSign, XKB_KEY_at, XKB_KEY_Greek_alpha}) {
    std::optional<LayoutKey> key = german->find(keysym);
    ASSERT_TRUE(key) << keysym;
    EXPECT_EQ(plain.typed(key->code, key->mods, key->layout), keysym) << keysym;
  }
  EXPECT_EQ(german->find(XKB_KEY_Greek_alpha)->layout, 1U);
}

TEST(WaylandKeymap, ACharacterOnSeveralKeysGoesOnTheOnePeoplePress) {
  // The US layout has the dollar and the euro sign on KEY_DOLLAR and KEY_EURO too, keys browsers
  // cannot name and drop: the dollar goes with Shift on 4, the euro sign, on no other key, is
  // text for the relay's places.
  std::unique_ptr<KeymapBuilder> us = compile("us");
  ASSERT_NE(us, nullptr);
  std::optional<LayoutKey> dollar = us->find(XKB_KEY_dollar);
  ASSERT_TRUE(dollar);
  EXPECT_EQ(dollar->code, 5U);  // KEY_4
  EXPECT_EQ(dollar->mods, us->masks().shift);
  EXPECT_FALSE(us->find(XKB_KEY_EuroSign));
}

TEST(WaylandKeymap, BindsTextInTheFreeLayoutsOfKeysBrowsersNameAndKeepsTheLayoutsOwn) {
  struct Case {
    const char* layout;
    uint32_t firstFree;  // the first layout (group) that text takes
  };
  for (const Case& c : {Case{"us", 1}, Case{"de,gr", 2}}) {
    std::unique_ptr<KeymapBuilder> keymap = compile(c.layout, 1000);
    ASSERT_NE(keymap, nullptr) << c.layout;
    const std::vector<TextSlot>& slots = keymap->textSlots();
    ASSERT_FALSE(slots.empty()) << c.layout;
    // Four layouts are what the format holds.
    EXPECT_EQ(slots.back().layout, 3U) << c.layout;
    std::vector<uint32_t> bound(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_GE(slots[i].layout, c.firstFree) << c.layout;
      // Keys a browser acts on by position whatever they type (F5 reloads) carry no text.
      // Escape, Enter, F1 to F12, the keypad's Enter.
      static const std::vector<uint32_t> kCommands = {1,  28, 59, 60, 61, 62, 63, 64,
                                                      65, 66, 67, 68, 87, 88, 96};
      EXPECT_EQ(std::count(kCommands.begin(), kCommands.end(), slots[i].code), 0) << slots[i].code;
      // Shift with a keypad key is a shortcut of its first layout's (Shift+KP_Prior scrolls).
      bool keypad = slots[i].code == 55 || (slots[i].code >= 71 && slots[i].code <= 83) ||
                    slots[i].code == 98 || slots[i].code == 117 || slots[i].code == 121;
      EXPECT_FALSE(keypad && slots[i].level == 1) << slots[i].code;
      bound[i] = 0x1004E00 + i;
    }
    Compiled keymap2(keymap->text(bound));
    ASSERT_TRUE(keymap2.ok()) << c.layout;
    uint32_t shift = keymap->masks().shift;
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(keymap2.typed(slots[i].code, slots[i].level == 1 ? shift : 0, slots[i].layout),
                bound[i])
          << c.layout << " " << slots[i].code << " " << slots[i].layout;
    }
    for (uint32_t keysym : {XKB_KEY_a, XKB_KEY_A, XKB_KEY_dollar, XKB_KEY_question}) {
      std::optional<LayoutKey> key = keymap->find(keysym);
      ASSERT_TRUE(key) << keysym;
      EXPECT_EQ(keymap2.typed(key->code, key->mods, key->layout), keysym) << c.layout;
    }
  }
  // A layout of four leaves none free: text goes on keys added beyond it.
  std::unique_ptr<KeymapBuilder> full = compile("us,de,fr,gr");
  ASSERT_NE(full, nullptr);
  ASSERT_FALSE(full->textSlots().empty());
  EXPECT_EQ(full->textSlots().front().layout, 0U);
}

TEST(WaylandKeymap, OverASeatsKeymapTextTakesTheRareKeysBrowsersNameWhateverTheyCarried) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", "us", nullptr, nullptr};
  xkb_keymap* desktop = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_NE(desktop, nullptr);
  std::unique_ptr<KeymapBuilder> extended =
      KeymapBuilder::extend(desktop, 100, TextPlaces::rareNamedKeys);
  xkb_keymap_unref(desktop);
  xkb_context_unref(context);
  ASSERT_NE(extended, nullptr);
  const std::vector<uint32_t>& codes = extended->textCodes();
  // F13 to F24, IntlRo, IntlYen, NumpadEqual, NumpadComma.
  ASSERT_EQ(codes.size(), 16U);
  std::vector<uint32_t> bound;
  for (size_t i = 0; i < codes.size(); ++i) bound.push_back(0x1004E00 + i);
  Compiled keymap(extended->text(bound));
  ASSERT_TRUE(keymap.ok());
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(keymap.typed(codes[i]), bound[i]) << codes[i];
    // F13 carried XF86Tools on two levels: latched Shift types the character too.
    EXPECT_EQ(keymap.typed(codes[i], extended->masks().shift), bound[i]) << codes[i];
  }
  std::optional<LayoutKey> q = extended->find(XKB_KEY_Q);
  ASSERT_TRUE(q);
  EXPECT_EQ(keymap.typed(q->code, q->mods), static_cast<uint32_t>(XKB_KEY_Q));
}

TEST(WaylandKeymap, BindsAnyCharacterToTheAddedKeysWithoutChangingTheLayoutsKeys) {
  constexpr size_t kTextKeys = 300;
  std::unique_ptr<KeymapBuilder> us = compile("us", kTextKeys, TextPlaces::addedKeys);
  ASSERT_NE(us, nullptr);
  const std::vector<uint32_t>& codes = us->textCodes();
  ASSERT_EQ(codes.size(), kTextKeys);
  // The layout's free keys come first: X clients of Xwayland receive keys below 256 only.
  EXPECT_LT(codes.front() + kKeycodeOffset, 256U);
  for (size_t i = 1; i < codes.size(); ++i) EXPECT_LT(codes[i - 1], codes[i]);

  std::vector<uint32_t> bound(codes.size(), 0);
  bound.front() = 0x1004E2D;  // an ideograph
  bound[1] = XKB_KEY_eacute;
  bound.back() = 0x101F600;  // an emoji, on a key above the layout's own
  Compiled keymap(us->text(bound));
  ASSERT_TRUE(keymap.ok());
  EXPECT_EQ(keymap.typed(codes.front()), 0x1004E2DU);
  EXPECT_EQ(keymap.typed(codes[1]), static_cast<uint32_t>(XKB_KEY_eacute));
  EXPECT_EQ(keymap.typed(codes.back()), 0x101F600U);
  // Shift, which text carries when it is latched, types the same on an added key.
  EXPECT_EQ(keymap.typed(codes.back(), us->masks().shift), 0x101F600U);
  EXPECT_EQ(keymap.typed(codes[2]), static_cast<uint32_t>(XKB_KEY_NoSymbol));
  std::optional<LayoutKey> a = us->find(XKB_KEY_a);
  ASSERT_TRUE(a);
  EXPECT_EQ(keymap.typed(a->code), static_cast<uint32_t>(XKB_KEY_a));
}

TEST(WaylandKeymap, ALayoutThatDoesNotCompileGivesNoKeymap) {
  EXPECT_EQ(compile("no-such-layout-anywhere"), nullptr);
}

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

}  // namespace

}  // namespace input_relay
