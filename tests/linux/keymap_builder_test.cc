// The layouts' keys and the keymaps of the relay's own that the wlroots, KDE and GNOME backends
// build with libxkbcommon, compiled back as a client of the compositor would compile them.
#include "platform/linux/keymap_builder.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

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

std::unique_ptr<KeymapBuilder> compile(const char* layout, size_t textKeys = 64) {
  LayoutNames names;
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layout;
  return KeymapBuilder::compile(names, textKeys);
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

TEST(WaylandKeymap, BindsAnyCharacterToTheAddedKeysWithoutChangingTheLayoutsKeys) {
  constexpr size_t kTextKeys = 300;
  std::unique_ptr<KeymapBuilder> us = compile("us", kTextKeys);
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
