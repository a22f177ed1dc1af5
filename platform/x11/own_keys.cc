// The X11 keyboard's own keys: which key of the keymap in force types each keysym of text, in which
// group and at which Shift level, read with XKB or, without it, from the core keymap.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/x11/keyboard.h"
#include "platform/x11/keymap.h"
#include "platform/x11/legacy_keysyms.h"
#include "platform/x11/text_keys.h"

namespace input_relay::x11 {

namespace {

bool isKeypad(KeySym keysym) { return IsKeypadKey(keysym) || IsPrivateKeypadKey(keysym); }

// The level a key of `type` is at with the modifiers `mods` and no others.
int levelOf(const XkbKeyTypeRec& type, unsigned mods) {
  unsigned relevant = mods & type.mods.mask;
  for (int i = 0; i < type.map_count; ++i) {
    const XkbKTMapEntryRec& entry = type.map[i];
    if (entry.active && entry.mods.mask == relevant) return entry.level;
  }
  return 0;
}

}  // namespace

void X11Keyboard::addOwnKey(uint32_t keysym, OwnKey key) {
  std::vector<OwnKey>& keys = ownKeys_[keysym];
  for (const OwnKey& known : keys) {
    if (known.group == key.group) return;  // the first found in a group types it there
  }
  keys.push_back(key);
  // Text asks for a character by its Unicode keysym; a layout's key may carry an older one.
  if (std::optional<char32_t> c = characterOfLegacyKeysym(keysym)) {
    if (std::optional<uint32_t> unicode = keysymFor(*c); unicode && *unicode != keysym) {
      addOwnKey(*unicode, key);
    }
  }
}

// The keys that type a keysym of text at a level that Shift alone chooses, in any group. Keypad
// keys are left out, since Num Lock changes their level, and modifier keys, which text must not
// press; so are lent keycodes, ours and others', whose bindings come and go.
void X11Keyboard::readOwnKeys() {
  ownKeys_.clear();
  shiftKeycodes_.clear();
  numLockMask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
  std::bitset<256> skipped = claimedByOthers_;
  for (uint8_t keycode : lent_) skipped.set(keycode);
  if (XModifierKeymap* modifierMap = XGetModifierMapping(display_)) {
    for (int i = 0; i < 8 * modifierMap->max_keypermod; ++i) {
      KeyCode keycode = modifierMap->modifiermap[i];
      if (keycode == 0) continue;
      skipped.set(keycode);
      if (i < modifierMap->max_keypermod) shiftKeycodes_.push_back(keycode);
    }
    XFreeModifiermap(modifierMap);
  }
  XkbDescPtr xkb =
      xkb_ ? XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd) : nullptr;
  if (xkb == nullptr) {
    readOwnKeysOfCoreKeymap(skipped);
    return;
  }
  // Unshifted first, and the lowest keycode first, for a keysym that several keys type.
  for (Level pass : {Level::unshifted, Level::shifted}) {
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
      if (skipped.test(static_cast<size_t>(keycode))) continue;
      int groups = XkbKeyNumGroups(xkb, keycode);
      for (int group = 0; group < groups; ++group) {
        const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, keycode, group);
        int width = XkbKeyGroupWidth(xkb, keycode, group);
        int bare = levelOf(type, 0);
        int shiftedLevel = levelOf(type, ShiftMask);
        KeySym base = bare < width ? XkbKeySymEntry(xkb, keycode, bare, group) : NoSymbol;
        KeySym shifted =
            shiftedLevel < width ? XkbKeySymEntry(xkb, keycode, shiftedLevel, group) : NoSymbol;
        if (base == NoSymbol || isKeypad(base) || isKeypad(shifted)) continue;
        auto code = static_cast<KeyCode>(keycode);
        auto g = static_cast<uint8_t>(group);
        if (pass == Level::unshifted) {
          addOwnKey(static_cast<uint32_t>(base),
                    OwnKey{code, g, shifted == base ? Level::either : Level::unshifted});
        } else if (shifted != NoSymbol && shifted != base) {
          addOwnKey(static_cast<uint32_t>(shifted), OwnKey{code, g, Level::shifted});
        }
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
}

// Without XKB: the first group's two levels as the core keymap has them.
void X11Keyboard::readOwnKeysOfCoreKeymap(const std::bitset<256>& skipped) {
  Keymap keymap(display_);
  if (keymap.perKeycode() < 2) return;
  for (Level pass : {Level::unshifted, Level::shifted}) {
    for (int keycode = keymap.first(); keycode <= keymap.last(); ++keycode) {
      KeySym base = keymap.at(keycode, 0);
      KeySym shifted = keymap.at(keycode, 1);
      if (base == NoSymbol || skipped.test(static_cast<size_t>(keycode)) || isKeypad(base) ||
          isKeypad(shifted)) {
        continue;
      }
      KeySym lower = NoSymbol;
      KeySym upper = NoSymbol;
      XConvertCase(base, &lower, &upper);
      // A key with one keysym types it with Shift too, unless it is a letter, which Shift
      // makes a capital.
      bool same = shifted == base || (shifted == NoSymbol && lower == upper);
      auto code = static_cast<KeyCode>(keycode);
      if (pass == Level::unshifted) {
        addOwnKey(static_cast<uint32_t>(base),
                  OwnKey{code, 0, same ? Level::either : Level::unshifted});
      } else if (shifted != NoSymbol && !same) {
        addOwnKey(static_cast<uint32_t>(shifted), OwnKey{code, 0, Level::shifted});
      }
    }
  }
}

}  // namespace input_relay::x11
