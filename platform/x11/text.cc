// The X11 keyboard's text: each character typed on a key of the keyboard's own where one of any
// group has it, else on a keycode lent to text, bound for it ahead (text_keys.h plans, and
// lent_bindings.h writes, the bindings), with Shift and the group set for the key-down alone.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

#include "platform/linux/modifier_keys.h"
#include "platform/linux/waiting.h"
#include "platform/utf16.h"
#include "platform/x11/keyboard.h"
#include "platform/x11/lent_bindings.h"
#include "platform/x11/text_keys.h"

namespace input_relay::x11 {

namespace {

constexpr KeySym kLastLatin1 = 0xFF;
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

void waitUntil(double uptime) { backend::pauseUntil(uptime); }

}  // namespace

void X11Keyboard::expectText(std::span<const uint16_t> units) {
  std::vector<uint32_t> keysyms;
  utf16::walkChunks(units, [&](std::span<const uint16_t> chunk) {
    for (char32_t c : charactersOf(utf16::view(chunk))) {
      std::optional<uint32_t> keysym = keysymFor(c);
      // What the keyboard's own keys type needs no lent keycode.
      if (keysym && ownKeys_.count(*keysym) == 0) keysyms.push_back(*keysym);
    }
    return true;
  });
  textKeys_.expect(std::move(keysyms));
}

void X11Keyboard::typeChunk(std::u16string_view chunk, bool down) {
  std::u32string characters = charactersOf(chunk);
  if (characters.empty()) return;
  // A chunk that is no one character is each of its units: all but the last typed whole with
  // the key-down, the last held until the key-up.
  if (down) {
    for (size_t i = 0; i + 1 < characters.size(); ++i) {
      typeCharacter(characters[i], true);
      typeCharacter(characters[i], false);
    }
  }
  typeCharacter(characters.back(), down);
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

}  // namespace input_relay::x11
