#include "platform/x11/keyboard.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/linux/key_positions.h"
#include "platform/linux/waiting.h"
#include "platform/utf16.h"
#include "platform/x11/keycode_claims.h"
#include "platform/x11/keymap.h"
#include "platform/x11/legacy_keysyms.h"
#include "platform/x11/lent_bindings.h"

namespace input_relay {

namespace {

constexpr KeySym kLastLatin1 = 0xFF;
// A keymap's first columns: the two levels of the first group, then of the second.
constexpr size_t kTwoGroupsColumns = 4;
constexpr size_t kLevelsPerGroup = 2;
// How long a new binding of a lent keycode is left before a key uses it. Clients fetch the keymap
// when they handle the server's notice of the change, and some do so only after the events they
// have read already, translating those with the keymap they had: a key right behind the change
// would type what the keycode typed before.
constexpr double kLeadTime = 0.1;
// How long the last keys typed on lent keycodes are left when the relay ends, before the keycodes
// are emptied: a client still behind on them then would read nothing, and nothing later makes up
// for it, so the end waits longer than a rebinding does.
constexpr double kGiveBackSettleTime = 1.0;

struct ModifierKeySpec {
  CGEventFlags flag;
  KeySym keysym;
  CGKeyCode macCode;  // where the key sits, for a keymap that lacks the keysym
};

constexpr std::array<ModifierKeySpec, 4> kModifierKeys = {{
    {kCGEventFlagMaskShift, XK_Shift_L, 0x38},
    {kCGEventFlagMaskControl, XK_Control_L, 0x3B},
    {kCGEventFlagMaskAlternate, XK_Alt_L, 0x3A},
    {kCGEventFlagMaskCommand, XK_Super_L, 0x37},
}};
// Where Shift is in that table.
constexpr size_t kShiftKey = 0;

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

void waitUntil(double uptime) { backend::pauseUntil(uptime); }

}  // namespace

bool postsKeycode(int keycode) {
  for (CGKeyCode macCode = 0; macCode < 0x80; ++macCode) {
    std::optional<uint16_t> evdevCode = evdevCodeAt(macCode);
    if (evdevCode && *evdevCode + kEvdevToXKeycode == static_cast<unsigned>(keycode)) return true;
  }
  return false;
}

X11Keyboard::X11Keyboard(Display* display, bool xkb, const std::vector<uint8_t>& lent)
    : display_(display), xkb_(xkb), lent_(lent) {
  findModifierKeys();
  Keymap keymap(display_);
  keysymsPerKeycode_ = keymap.perKeycode();
  for (int keycode = keymap.first(); keycode <= keymap.last(); ++keycode) {
    bool ours = std::find(lent_.begin(), lent_.end(), keycode) != lent_.end();
    if (!ours && everClaimed(display_, keycode)) claimedByOthers_.set(static_cast<size_t>(keycode));
  }
  textKeys_ = TextKeys(lent_, lentLevels(display_, xkb_));
  readOwnKeys();
}

// The modifier keys, wherever the keymap in force has them.
void X11Keyboard::findModifierKeys() {
  for (size_t i = 0; i < kModifierKeys.size(); ++i) {
    KeyCode keycode = XKeysymToKeycode(display_, kModifierKeys[i].keysym);
    if (keycode == 0) {
      keycode = static_cast<KeyCode>(*evdevCodeAt(kModifierKeys[i].macCode) + kEvdevToXKeycode);
    }
    modifierKeycodes_[i] = keycode;
  }
}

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

// The keymap was replaced: by a new layout, or by the server itself, which hands each keyboard
// device's keymap to clients when input starts coming from another device.
void X11Keyboard::keymapReplaced() {
  findModifierKeys();
  Keymap keymap(display_);
  keysymsPerKeycode_ = keymap.perKeycode();
  textKeys_.reconcile([this, &keymap](uint8_t keycode, const TextKeys::Row& row) {
    if (keycode < keymap.first() || keycode > keymap.last() || keymap.empty(keycode)) {
      return TextKeys::Found::empty;
    }
    if (row == TextKeys::Row{}) {
      // Claimed and never used: the placeholder, wherever the server copied it.
      for (int i = 0; i < keymap.perKeycode(); ++i) {
        KeySym keysym = keymap.at(keycode, i);
        if (keysym != NoSymbol && keysym != XK_VoidSymbol) return TextKeys::Found::taken;
      }
      return TextKeys::Found::empty;
    }
    // The server gives back the columns of the first two groups as they were bound; the rest
    // it may make anew from them.
    std::vector<KeySym> columns = coreColumnsOf(row, textKeys_.levels(), keymap.perKeycode());
    int compared = std::min({keymap.perKeycode(), static_cast<int>(columns.size()),
                             static_cast<int>(kTwoGroupsColumns)});
    for (int i = 0; i < compared; ++i) {
      if (keymap.at(keycode, i) != columns[static_cast<size_t>(i)]) return TextKeys::Found::taken;
    }
    return TextKeys::Found::asBound;
  });
  readOwnKeys();
}

void X11Keyboard::mappingChanged(XMappingEvent& event) {
  XRefreshKeyboardMapping(&event);
  if (event.request == MappingKeyboard) {
    // The notices of the relay's own changes come in the order they were made; one that is
    // missing (merged with another's, say) is passed over.
    KeycodeRange range{event.first_keycode, event.count};
    auto own = std::find(ownChanges_.begin(), ownChanges_.end(), range);
    if (own != ownChanges_.end()) {
      ownChanges_.erase(ownChanges_.begin(), own + 1);
      return;
    }
  }
  if (event.request == MappingKeyboard && event.count > 1) {
    keymapReplaced();
    return;
  }
  if (event.request == MappingKeyboard) {
    auto keycode = static_cast<uint8_t>(event.first_keycode);
    // Our own rebindings, and those of other programs that lend keycodes, change no key of the
    // keyboard.
    if (textKeys_.lends(keycode) || claimedByOthers_.test(keycode)) return;
    if (everClaimed(display_, keycode)) {
      claimedByOthers_.set(keycode);
      readOwnKeys();  // a key counted as the keyboard's may have been another program's
      return;
    }
  }
  // Another program bound one key anew, or changed the modifiers.
  readOwnKeys();
}

// Writes the bindings that a press of a lent keycode needs, once the levels they take have
// settled, and waits until the keycode's binding is usable.
void X11Keyboard::bindFor(const TextKeys::Press& press) {
  const TextKeys::Rebinding& rebinding = press.rebinding;
  if (!rebinding.batch.empty()) {
    waitUntil(rebinding.settledAt);
    std::vector<KeycodeRange> ranges =
        writeLentBindings(display_, textKeys_.levels(), rebinding.batch);
    ownChanges_.insert(ownChanges_.end(), ranges.begin(), ranges.end());
    // Sent now, so that the lead time runs from when the server has the change.
    XFlush(display_);
    double usable = backend::monotonicSeconds() + kLeadTime;
    for (const TextKeys::Binding& binding : rebinding.batch) usableAt_[binding.keycode] = usable;
  }
  waitUntil(usableAt_[press.key.keycode]);
}

void X11Keyboard::holdModifiers(CGEventFlags flags) {
  for (size_t i = 0; i < kModifierKeys.size(); ++i) {
    bool wanted = (flags & kModifierKeys[i].flag) != 0;
    if (wanted == heldModifiers_[i]) continue;
    XTestFakeKeyEvent(display_, modifierKeycodes_[i], wanted ? True : False, CurrentTime);
    heldModifiers_[i] = wanted;
  }
}

void X11Keyboard::keyboard(const EmulatedEvent& event) {
  if (event.text) {
    std::u32string characters = charactersOf(*event.text);
    if (characters.empty()) return;
    // A chunk that is no one character is each of its units: all but the last typed whole with
    // the key-down, the last held until the key-up.
    if (event.keyDown) {
      for (size_t i = 0; i + 1 < characters.size(); ++i) {
        typeCharacter(characters[i], true);
        typeCharacter(characters[i], false);
      }
    }
    typeCharacter(characters.back(), event.keyDown);
    return;
  }
  if (event.type == kCGEventFlagsChanged) {
    // The modifier keys match the event's flags already. An up lets the key go at the server
    // even when the relay did not press it: another relay may have ended holding it.
    if (event.keyDown) return;
    for (size_t i = 0; i < kModifierKeys.size(); ++i) {
      if (kModifierKeys[i].macCode != event.key) continue;
      XTestFakeKeyEvent(display_, modifierKeycodes_[i], False, CurrentTime);
      heldModifiers_[i] = false;
    }
    return;
  }
  std::optional<uint16_t> evdevCode = evdevCodeAt(event.key);
  if (!evdevCode) return;
  unsigned keycode = *evdevCode + kEvdevToXKeycode;
  keysDown_.set(keycode, event.keyDown);
  XTestFakeKeyEvent(display_, keycode, event.keyDown ? True : False, CurrentTime);
}

void X11Keyboard::expectText(std::span<const uint16_t> units) {
  std::vector<uint32_t> keysyms;
  size_t t = 0;
  while (t < units.size()) {
    // The chunks as text entry cuts them.
    size_t length = utf16::isHighSurrogate(units[t]) && t + 1 < units.size() ? 2 : 1;
    std::u16string_view chunk(reinterpret_cast<const char16_t*>(units.data() + t), length);
    for (char32_t c : charactersOf(chunk)) {
      std::optional<uint32_t> keysym = keysymFor(c);
      // What the keyboard's own keys type needs no lent keycode.
      if (keysym && ownKeys_.count(*keysym) == 0) keysyms.push_back(*keysym);
    }
    t += length;
  }
  textKeys_.expect(std::move(keysyms));
}

void X11Keyboard::typeCharacter(char32_t c, bool down) {
  std::optional<uint32_t> keysym = keysymFor(c);
  if (!keysym) return;
  if (!down) {
    releaseText(*keysym);
    return;
  }
  std::optional<XkbStateRec> state = keyboardState();
  if (typeOnOwnKey(*keysym, state) || typeOnLentLevel(*keysym, state)) return;
  // A state in which Shift alone does not choose the level: the same keysym on every level of
  // every group.
  TextKeys::Row row{};
  std::fill_n(row.begin(), textKeys_.levels(), *keysym);
  ShiftMove move = ShiftMove::none;
  if (std::optional<ShiftMove> caps = shiftMoveUnderCapsLock(*keysym, state)) {
    KeySym lower = NoSymbol;
    KeySym upper = NoSymbol;
    XConvertCase(*keysym, &lower, &upper);
    for (size_t level = 1; level < textKeys_.levels(); level += kLevelsPerGroup) {
      row[level] = static_cast<uint32_t>(upper);
    }
    move = *caps;
  }
  std::optional<TextKeys::Press> press = textKeys_.pressRow(row);
  if (!press) return;
  bindFor(*press);
  pressWithShift(press->key.keycode, move);
}

// Presses a lent keycode at a level that types `keysym`, when the keyboard's state lets Shift
// alone choose the level; false otherwise, and nothing is sent. Of each group, the level Shift is
// at now is taken over the other, which is reached by pressing Shift, never by letting it go; and
// the group in force over the others, which are reached by locking the group for the key-down
// alone, as for the keyboard's own keys. The key-down carries the group in its state, so a client
// reads it with that group whenever it gets to it.
bool X11Keyboard::typeOnLentLevel(uint32_t keysym, const std::optional<XkbStateRec>& state) {
  if (textKeys_.levels() < 2 || !shiftAloneChoosesLevel(state)) return false;
  bool shifted = (state->mods & ShiftMask) != 0;
  size_t groups = textKeys_.levels() / kLevelsPerGroup;
  // The lent keycodes have every group, so the group in force is theirs too; another is reached
  // only while no group is latched or held.
  auto current = static_cast<size_t>(state->group) % groups;
  bool otherGroups = state->base_group == 0 && state->latched_group == 0;
  unsigned reachable = 0;
  for (size_t group = 0; group < groups; ++group) {
    if (group != current && !otherGroups) continue;
    reachable |= 1U << (group * kLevelsPerGroup + (shifted ? 1 : 0));
    if (!shifted && canPressShift()) reachable |= 1U << (group * kLevelsPerGroup + 1);
  }
  auto preferred = static_cast<uint8_t>(current * kLevelsPerGroup + (shifted ? 1 : 0));
  std::optional<TextKeys::Press> press =
      textKeys_.pressLevel(keysym, reachable, preferred, backend::monotonicSeconds());
  if (!press) return true;
  bindFor(*press);
  const TextKey& key = press->key;
  size_t group = key.level / kLevelsPerGroup;
  bool levelShifted = key.level % kLevelsPerGroup != 0;
  if (group != current) XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group));
  pressWithShift(key.keycode, levelShifted == shifted ? ShiftMove::none : ShiftMove::press);
  if (group != current) {
    XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(state->locked_group));
  }
  return true;
}

void X11Keyboard::releaseText(uint32_t keysym) {
  for (auto held = ownKeysHeld_.begin(); held != ownKeysHeld_.end(); ++held) {
    if (held->first != keysym) continue;
    XTestFakeKeyEvent(display_, held->second, False, CurrentTime);
    ownKeysHeld_.erase(held);
    return;
  }
  std::optional<uint8_t> keycode = textKeys_.release(keysym, backend::monotonicSeconds());
  if (keycode) XTestFakeKeyEvent(display_, *keycode, False, CurrentTime);
}

// The server's keyboard state after the relay's requests so far, which it handles in order.
std::optional<XkbStateRec> X11Keyboard::keyboardState() {
  XkbStateRec state{};
  if (!xkb_ || XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
  return state;
}

// Shift as `move` says around the key-down, then as the event's flags have it again: a client
// reads the state of the key-down alone.
void X11Keyboard::pressWithShift(KeyCode keycode, ShiftMove move) {
  KeyCode shift = modifierKeycodes_[kShiftKey];
  if (move != ShiftMove::none) {
    XTestFakeKeyEvent(display_, shift, move == ShiftMove::press ? True : False, CurrentTime);
  }
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  if (move != ShiftMove::none) {
    XTestFakeKeyEvent(display_, shift, move == ShiftMove::press ? False : True, CurrentTime);
  }
}

// Presses a key of the keyboard that types `keysym`, when there is one and the keyboard's state
// lets Shift alone choose what it types; false otherwise, and nothing is sent. A key of the group
// in force is taken first; one of another group is pressed with that group locked for its
// key-down alone, and the group the keyboard had is locked again after it.
bool X11Keyboard::typeOnOwnKey(uint32_t keysym, const std::optional<XkbStateRec>& state) {
  auto found = ownKeys_.find(keysym);
  if (found == ownKeys_.end() || !shiftAloneChoosesLevel(state)) return false;
  const OwnKey* chosen = nullptr;
  for (const OwnKey& key : found->second) {
    if (key.group == state->group) {
      chosen = &key;
      break;
    }
  }
  // Locking a group changes the group in force only while no group is latched or held.
  if (chosen == nullptr && state->base_group == 0 && state->latched_group == 0) {
    chosen = &found->second.front();
  }
  if (chosen == nullptr) return false;
  // A key that the relay holds down already must not be pressed again, nor let go by the text.
  if (keysDown_.test(chosen->keycode)) return false;
  for (const auto& held : ownKeysHeld_) {
    if (held.second == chosen->keycode) return false;
  }
  std::optional<ShiftMove> move = shiftMoveFor(chosen->level, state);
  if (!move) return false;
  bool otherGroup = chosen->group != state->group;
  if (otherGroup) XkbLockGroup(display_, XkbUseCoreKbd, chosen->group);
  pressWithShift(chosen->keycode, *move);
  if (otherGroup) XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(state->locked_group));
  ownKeysHeld_.emplace_back(keysym, chosen->keycode);
  return true;
}

bool X11Keyboard::canPressShift() const {
  return std::find(shiftKeycodes_.begin(), shiftKeycodes_.end(), modifierKeycodes_[kShiftKey]) !=
         shiftKeycodes_.end();
}

// Whether Shift alone chooses the level a key types at: not with Caps Lock, Num Lock, a level-three
// key, or any other modifier held (which the latched flags do not hold for text).
bool X11Keyboard::shiftAloneChoosesLevel(const std::optional<XkbStateRec>& state) {
  return state && (state->mods & ~ShiftMask) == 0;
}

// How Shift must change for a key to type its keysym at `level`; none when Shift alone does not
// choose the level, or cannot be pressed or let go as needed.
std::optional<X11Keyboard::ShiftMove> X11Keyboard::shiftMoveFor(
    Level level, const std::optional<XkbStateRec>& state) {
  if (!shiftAloneChoosesLevel(state)) return std::nullopt;
  bool shifted = (state->mods & ShiftMask) != 0;
  if (level == Level::either || shifted == (level == Level::shifted)) return ShiftMove::none;
  if (!canPressShift()) return std::nullopt;
  if (!shifted) return ShiftMove::press;
  // Letting go of the relay's Shift clears Shift only when nothing else holds or locks it.
  if (!heldModifiers_[kShiftKey] || ((state->latched_mods | state->locked_mods) & ShiftMask) != 0) {
    return std::nullopt;
  }
  std::array<char, 32> down{};
  XQueryKeymap(display_, down.data());
  KeyCode shift = modifierKeycodes_[kShiftKey];
  for (KeyCode other : shiftKeycodes_) {
    if (other != shift && (down[other / 8] & (1 << (other % 8))) != 0) return std::nullopt;
  }
  return ShiftMove::release;
}

// Clients make a capital of a small letter that a key types at one level alone when Caps Lock
// is on. A key with the letter and its capital on its first two levels is one that Caps Lock
// switches to the capital, and Shift with Caps Lock back to the letter: such a key, with Shift,
// is how a small letter is typed then. None when that is not needed or not possible.
std::optional<X11Keyboard::ShiftMove> X11Keyboard::shiftMoveUnderCapsLock(
    uint32_t keysym, const std::optional<XkbStateRec>& state) {
  if (!state || (state->mods & LockMask) == 0 || keysymsPerKeycode_ < 2) return std::nullopt;
  if ((state->mods & ~(ShiftMask | LockMask | numLockMask_)) != 0) return std::nullopt;
  KeySym lower = NoSymbol;
  KeySym upper = NoSymbol;
  XConvertCase(keysym, &lower, &upper);
  // The server knows the case of Latin-1's letters, and so makes such a key alphabetic; for
  // letters that only a Unicode keysym names, it does not.
  if (lower != keysym || upper == keysym || upper > kLastLatin1) return std::nullopt;
  if ((state->mods & ShiftMask) != 0) return ShiftMove::none;
  if (!canPressShift()) return std::nullopt;
  return ShiftMove::press;
}

void X11Keyboard::releaseAll() {
  for (const auto& held : ownKeysHeld_)
    XTestFakeKeyEvent(display_, held.second, False, CurrentTime);
  ownKeysHeld_.clear();
  for (size_t keycode = 0; keycode < keysDown_.size(); ++keycode) {
    if (keysDown_.test(keycode)) {
      XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), False, CurrentTime);
    }
  }
  keysDown_.reset();
  holdModifiers(0);
}

void X11Keyboard::giveBackLentKeycodes() {
  // Waits for the last keys typed on lent keycodes to settle; then every lent keycode, used or
  // only claimed, is emptied, in one change.
  waitUntil(textKeys_.restore(kGiveBackSettleTime).settledAt);
  std::vector<TextKeys::Binding> empty;
  for (uint8_t keycode : lent_) {
    if (textKeys_.lends(keycode)) empty.push_back({keycode, TextKeys::Row{}});
  }
  writeLentBindings(display_, textKeys_.levels(), empty, Unbound::empty);
}

}  // namespace input_relay
