// The backend for X11 desktops: posted events become input of the X server that DISPLAY names,
// made with the XTest extension as if they came from the core pointer and keyboard. Without a
// server or without XTest it is not chosen at start-up (platform/backend_choice.h).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/backend_choice.h"
#include "platform/emulated_event.h"
#include "platform/x11/key_positions.h"
#include "platform/x11/text_keys.h"

namespace input_relay {

namespace {

constexpr int kPixelsPerNotch = 100;
// A wheel value of billions of pixels would otherwise keep the server busy for minutes.
constexpr int64_t kMostNotchesPerEvent = 10000;

// The keycodes lent to text: the keycodes without a keysym but a few, which other programs that
// borrow a keycode or two find free, yet at least ten, for a keymap with few to spare; and not so
// many that a keymap with hundreds of empty keycodes is overrun.
constexpr size_t kTextKeysLeftFree = 2;
constexpr size_t kFewestTextKeys = 10;
constexpr size_t kMostTextKeys = 64;
// The least time in seconds between two rebindings of lent keycodes. Every client fetches the
// keymap anew for each, and one that falls behind reads keys with bindings made after them: on a
// test machine a terminal (xterm) kept up with one rebinding every 2.5 ms, and not always with
// one every 1.5 ms.
constexpr double kRebindSpacing = 0.005;

// Which Shift state a key of the keyboard types a keysym in.
enum class Level : uint8_t { unshifted, shifted, either };

// A keysym that a key of the keyboard already types.
struct OwnKey {
  KeyCode keycode;
  Level level;
};

enum class ShiftMove : uint8_t { none, press, release };

constexpr KeySym kLastLatin1 = 0xFF;
// A keymap's first columns: the two levels of the first group, then of the second.
constexpr size_t kTwoGroupsColumns = 4;

// Whether a key with `base` and `shifted` on its first two levels is one the server makes
// alphabetic: a letter it knows the case of, and its capital.
bool isCasePair(KeySym base, KeySym shifted) {
  KeySym lower = NoSymbol;
  KeySym upper = NoSymbol;
  XConvertCase(base, &lower, &upper);
  return shifted != NoSymbol && base != shifted && lower == base && upper == shifted &&
         upper <= kLastLatin1;
}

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

struct WheelButtons {
  unsigned positive;
  unsigned negative;
};

constexpr WheelButtons kVerticalWheel{4, 5};    // up, down
constexpr WheelButtons kHorizontalWheel{6, 7};  // left, right

struct Position {
  int x = 0;
  int y = 0;
};

bool connectionLost = false;

int ignoreError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }
int quietIoError(Display* /*display*/) { return 0; }
// Once the server is gone the relay goes on speaking its protocol and drops what it would post.
void markLost(Display* /*display*/, void* /*data*/) { connectionLost = true; }

// Whether a key the relay posts by position has this keycode: one without a keysym in the keymap
// must still type nothing, not the text that happens to be bound to it.
bool postsKeycode(int keycode) {
  for (CGKeyCode macCode = 0; macCode < 0x80; ++macCode) {
    std::optional<uint16_t> evdevCode = evdevCodeAt(macCode);
    if (evdevCode && *evdevCode + kEvdevToXKeycode == static_cast<unsigned>(keycode)) return true;
  }
  return false;
}

class X11Input {
 public:
  // Out of line, so that the check for the one instance stays small where every event makes it.
  [[gnu::noinline]] X11Input() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    // Stray protocol errors (a keycode another client just took away, say) must not end the
    // process, which is what Xlib's default handlers do.
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(quietIoError);
    XSetIOErrorExitHandler(display_, markLost, nullptr);
    root_ = DefaultRootWindow(display_);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) return;
    // Another client's server grab must not hold up the relay's input.
    XTestGrabControl(display_, True);
    XSelectInput(display_, root_, StructureNotifyMask);
    int xkbOpcode = 0;
    int xkbEvent = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    xkb_ = XkbQueryExtension(display_, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor) != 0;
    readScreenSize();
    readKeyboard();
    trusted_ = true;
  }

  X11Input(const X11Input&) = delete;
  X11Input& operator=(const X11Input&) = delete;

  // Gives back the borrowed keycodes. Held keys and buttons stay held, as the relay promises.
  ~X11Input() {
    if (!opened()) return;
    if (trusted_) textKeys_.restore();
    XCloseDisplay(display_);
  }

  bool usable() const { return trusted_ && !connectionLost; }
  bool opened() const { return display_ != nullptr && !connectionLost; }

  std::optional<CGPoint> pointer() {
    if (!opened()) return std::nullopt;
    std::optional<Position> position = queryPointer();
    if (!position) return std::nullopt;
    return CGPoint{static_cast<double>(position->x), static_cast<double>(position->y)};
  }

  void deliver(const EmulatedEvent& event) {
    if (usable()) send(event);
  }

 private:
  // Kept out of deliver, whose check runs for every event: a process without a display then drops
  // its events without first setting up the large frame that reading the server's events needs.
  [[gnu::noinline]] void send(const EmulatedEvent& event) {
    handlePendingEvents();
    holdModifiers(event.flags);
    switch (event.kind) {
      case EventKind::mouse:
        mouse(event);
        break;
      case EventKind::scrollWheel:
        scroll(event);
        break;
      case EventKind::keyboard:
        keyboard(event);
        break;
      case EventKind::empty:
        break;
    }
    XFlush(display_);
  }

  void readScreenSize() {
    width_ = DisplayWidth(display_, DefaultScreen(display_));
    height_ = DisplayHeight(display_, DefaultScreen(display_));
  }

  // The modifier keys, wherever the keymap in force has them.
  void findModifierKeys() {
    for (size_t i = 0; i < kModifierKeys.size(); ++i) {
      KeyCode keycode = XKeysymToKeycode(display_, kModifierKeys[i].keysym);
      if (keycode == 0) {
        keycode = static_cast<KeyCode>(*evdevCodeAt(kModifierKeys[i].macCode) + kEvdevToXKeycode);
      }
      modifierKeycodes_[i] = keycode;
    }
  }

  // The keysyms of every keycode, and the calls to reach them.
  class Keymap {
   public:
    explicit Keymap(Display* display) {
      XDisplayKeycodes(display, &first_, &last_);
      keysyms_ = XGetKeyboardMapping(display, static_cast<KeyCode>(first_), last_ - first_ + 1,
                                     &perKeycode_);
    }
    ~Keymap() {
      if (keysyms_ != nullptr) XFree(keysyms_);
    }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    int first() const { return first_; }
    int last() const { return keysyms_ != nullptr ? last_ : first_ - 1; }
    int perKeycode() const { return perKeycode_; }
    bool empty(int keycode) const {
      for (int level = 0; level < perKeycode_; ++level) {
        if (at(keycode, level) != NoSymbol) return false;
      }
      return true;
    }
    KeySym at(int keycode, int level) const {
      return keysyms_[static_cast<ptrdiff_t>(keycode - first_) * perKeycode_ + level];
    }

   private:
    int first_ = 0;
    int last_ = 0;
    int perKeycode_ = 0;
    KeySym* keysyms_ = nullptr;
  };

  // The modifier keys and the keycodes free for text.
  void readKeyboard() {
    findModifierKeys();
    Keymap keymap(display_);
    std::vector<uint8_t> spare;
    // From the top down: the low keycodes are the ones keymaps are likelier to fill later.
    for (int keycode = keymap.last(); keycode >= keymap.first(); --keycode) {
      if (keymap.empty(keycode) && !postsKeycode(keycode)) {
        spare.push_back(static_cast<uint8_t>(keycode));
      }
    }
    spare.resize(
        std::min(spare.size(), std::clamp(spare.size() - std::min(spare.size(), kTextKeysLeftFree),
                                          kFewestTextKeys, kMostTextKeys)));
    keysymsPerKeycode_ = keymap.perKeycode();
    // Each lent keycode types one keysym bare and another with Shift.
    size_t levels = keysymsPerKeycode_ >= 2 ? 2 : 1;
    textKeys_ = TextKeys(spare, levels,
                         [this](uint8_t keycode, const TextKeys::Row& row, double settledAt) {
                           waitUntil(std::max(settledAt, lastRebind_ + kRebindSpacing));
                           bindKeycode(keycode, row);
                           lastRebind_ = backend::monotonicSeconds();
                         });
    readOwnKeys(keymap);
  }

  // The keys that type a keysym of text at the first or second level of the first group, the two
  // that Shift alone chooses between. Keypad keys are left out, since Num Lock changes their
  // level, and modifier keys, which text must not press; so are the lent keycodes, whose
  // bindings come and go.
  void readOwnKeys(const Keymap& keymap) {
    ownKeys_.clear();
    shiftKeycodes_.clear();
    numLockMask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
    std::bitset<256> modifiers;
    if (XModifierKeymap* modifierMap = XGetModifierMapping(display_)) {
      for (int i = 0; i < 8 * modifierMap->max_keypermod; ++i) {
        KeyCode keycode = modifierMap->modifiermap[i];
        if (keycode == 0) continue;
        modifiers.set(keycode);
        if (i < modifierMap->max_keypermod) shiftKeycodes_.push_back(keycode);
      }
      XFreeModifiermap(modifierMap);
    }
    if (keymap.perKeycode() < 2) return;
    // Unshifted first, and the lowest keycode first, for a keysym that several keys type.
    for (Level pass : {Level::unshifted, Level::shifted}) {
      for (int keycode = keymap.first(); keycode <= keymap.last(); ++keycode) {
        KeySym base = keymap.at(keycode, 0);
        KeySym shifted = keymap.at(keycode, 1);
        if (base == NoSymbol || modifiers.test(static_cast<size_t>(keycode)) ||
            textKeys_.lends(static_cast<uint8_t>(keycode)) || IsKeypadKey(base) ||
            IsKeypadKey(shifted) || IsPrivateKeypadKey(base) || IsPrivateKeypadKey(shifted)) {
          continue;
        }
        KeySym lower = NoSymbol;
        KeySym upper = NoSymbol;
        XConvertCase(base, &lower, &upper);
        // A key with one keysym types it with Shift too, unless it is a letter, which Shift
        // makes a capital.
        bool same = shifted == base || (shifted == NoSymbol && lower == upper);
        if (pass == Level::unshifted) {
          ownKeys_.try_emplace(
              static_cast<uint32_t>(base),
              OwnKey{static_cast<KeyCode>(keycode), same ? Level::either : Level::unshifted});
        } else if (shifted != NoSymbol && !same) {
          ownKeys_.try_emplace(static_cast<uint32_t>(shifted),
                               OwnKey{static_cast<KeyCode>(keycode), Level::shifted});
        }
      }
    }
  }

  // The keymap was replaced: by a new layout, or by the server itself, which hands each keyboard
  // device's keymap to clients when input starts coming from another device.
  void keymapReplaced() {
    findModifierKeys();
    Keymap keymap(display_);
    keysymsPerKeycode_ = keymap.perKeycode();
    textKeys_.reconcile([this, &keymap](uint8_t keycode, const TextKeys::Row& row) {
      if (keycode < keymap.first() || keycode > keymap.last() || keymap.empty(keycode)) {
        return TextKeys::Found::empty;
      }
      // The server gives back the columns of the first two groups as they were bound; the rest
      // it may make anew from them.
      std::vector<KeySym> columns = columnsOf(row);
      int compared = std::min({keymap.perKeycode(), static_cast<int>(columns.size()),
                               static_cast<int>(kTwoGroupsColumns)});
      for (int i = 0; i < compared; ++i) {
        if (keymap.at(keycode, i) != columns[static_cast<size_t>(i)]) {
          return TextKeys::Found::taken;
        }
      }
      return TextKeys::Found::asBound;
    });
    readOwnKeys(keymap);
  }

  static void waitUntil(double uptime) {
    double wait = uptime - backend::monotonicSeconds();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }

  void bindKeycode(uint8_t keycode, const TextKeys::Row& levels) {
    if (keysymsPerKeycode_ <= 0) return;
    std::vector<KeySym> row = columnsOf(levels);
    // No need to wait for the server: it handles a client's requests in order, so the binding is
    // in force, and its news sent to every client, before the key that uses it arrives.
    XChangeKeyboardMapping(display_, keycode, keysymsPerKeycode_, row.data(), 1);
  }

  // The keymap's columns for a lent keycode whose levels type `levels`: every pair of columns
  // (each group's first two levels, then further levels) repeats them, so that neither the
  // layout's group nor a level-three key changes what the key types.
  std::vector<KeySym> columnsOf(const TextKeys::Row& levels) const {
    size_t width = textKeys_.levels();
    // A level not bound yet types what the first bound one does: to clients, a letter alone on a
    // key is small on its first level and a capital on its second.
    std::array<KeySym, TextKeys::kMostLevels> typed{};
    KeySym first = NoSymbol;
    for (size_t level = 0; level < width && first == NoSymbol; ++level) first = levels[level];
    for (size_t level = 0; level < width; ++level) {
      typed[level] = levels[level] != 0 ? levels[level] : first;
    }
    std::vector<KeySym> row(static_cast<size_t>(keysymsPerKeycode_), NoSymbol);
    for (size_t i = 0; i < row.size(); ++i) row[i] = typed[i % width];
    if (width == 2 && isCasePair(typed[0], typed[1])) {
      // The letter and its capital, and no further levels: a key of the server's alphabetic
      // kind, on which Caps Lock and Shift undo each other.
      for (size_t i = kTwoGroupsColumns; i < row.size(); ++i) row[i] = NoSymbol;
    }
    return row;
  }

  // Reads what the server sent without waiting: a resized screen, and keymap changes other than
  // the relay's own rebindings of one keycode.
  void handlePendingEvents() {
    while (XPending(display_) > 0 && !connectionLost) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ConfigureNotify && event.xconfigure.window == root_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
      } else if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard && event.xmapping.count > 1) {
          keymapReplaced();
        } else if (event.xmapping.request == MappingModifier ||
                   (event.xmapping.request == MappingKeyboard &&
                    !textKeys_.lends(static_cast<uint8_t>(event.xmapping.first_keycode)))) {
          // Another program bound one key anew, or changed the modifiers.
          Keymap keymap(display_);
          readOwnKeys(keymap);
        }
      }
    }
  }

  void holdModifiers(CGEventFlags flags) {
    for (size_t i = 0; i < kModifierKeys.size(); ++i) {
      bool wanted = (flags & kModifierKeys[i].flag) != 0;
      if (wanted == heldModifiers_[i]) continue;
      XTestFakeKeyEvent(display_, modifierKeycodes_[i], wanted ? True : False, CurrentTime);
      heldModifiers_[i] = wanted;
    }
  }

  // Rounded to whole pixels on the screen; a value that is not a number counts as 0.
  static int onScreen(double value, int size) {
    double highest = static_cast<double>(size - 1);
    if (!(value >= 0)) return 0;
    if (value >= highest) return size - 1;
    return static_cast<int>(std::lround(value));
  }

  std::optional<Position> queryPointer() {
    Window rootReturn = 0;
    Window child = 0;
    Position position;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, root_, &rootReturn, &child, &position.x, &position.y, &windowX,
                       &windowY, &mask)) {
      return std::nullopt;
    }
    return position;
  }

  void mouse(const EmulatedEvent& event) {
    Position target{onScreen(event.location.x, width_), onScreen(event.location.y, height_)};
    Bool press = False;
    switch (event.type) {
      case kCGEventLeftMouseDown:
      case kCGEventRightMouseDown:
      case kCGEventOtherMouseDown:
        press = True;
        break;
      case kCGEventLeftMouseUp:
      case kCGEventRightMouseUp:
      case kCGEventOtherMouseUp:
        break;
      default:
        // Moves and drags alike: X knows which buttons are held.
        XTestFakeMotionEvent(display_, DefaultScreen(display_), target.x, target.y, CurrentTime);
        return;
    }
    // A button acts where its event says, as on the real platform, though the pointer may have
    // been moved since by hand. A move to where the pointer is would still reach clients, so it is
    // made only when needed.
    std::optional<Position> position = queryPointer();
    if (!position || position->x != target.x || position->y != target.y) {
      XTestFakeMotionEvent(display_, DefaultScreen(display_), target.x, target.y, CurrentTime);
    }
    unsigned button = 1;
    if (event.button == kCGMouseButtonRight) button = 3;
    if (event.button == kCGMouseButtonCenter) button = 2;
    XTestFakeButtonEvent(display_, button, press, CurrentTime);
  }

  // Whole notches of the pixels gathered on one axis; what is left waits for the next scroll.
  void notches(int64_t& pending, int32_t pixels, WheelButtons buttons) {
    pending += pixels;
    int64_t count = pending / kPixelsPerNotch;
    pending -= count * kPixelsPerNotch;
    unsigned button = count > 0 ? buttons.positive : buttons.negative;
    int64_t clicks = std::min(std::abs(count), kMostNotchesPerEvent);
    for (int64_t i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(display_, button, True, CurrentTime);
      XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
  }

  void scroll(const EmulatedEvent& event) {
    notches(pendingVertical_, event.wheel1, kVerticalWheel);
    notches(pendingHorizontal_, event.wheel2, kHorizontalWheel);
  }

  void keyboard(const EmulatedEvent& event) {
    if (event.text) {
      text(*event.text, event.keyDown);
      return;
    }
    // A flags-changed event has done its work: the modifier keys match its flags.
    if (event.type == kCGEventFlagsChanged) return;
    std::optional<uint16_t> evdevCode = evdevCodeAt(event.key);
    if (!evdevCode) return;
    unsigned keycode = *evdevCode + kEvdevToXKeycode;
    keysDown_.set(keycode, event.keyDown);
    XTestFakeKeyEvent(display_, keycode, event.keyDown ? True : False, CurrentTime);
  }

  void text(const std::u16string& chunk, bool down) {
    std::optional<uint32_t> keysym = keysymForText(chunk);
    if (!keysym) return;
    if (!down) {
      releaseText(*keysym);
      return;
    }
    std::optional<XkbStateRec> state = keyboardState();
    if (typeOnOwnKey(*keysym, state) || typeOnLentLevel(*keysym, state)) return;
    // A state in which Shift alone does not choose the level: the same keysym on every level.
    TextKeys::Row row{};
    std::fill_n(row.begin(), textKeys_.levels(), *keysym);
    ShiftMove move = ShiftMove::none;
    if (std::optional<ShiftMove> caps = shiftMoveUnderCapsLock(*keysym, state)) {
      KeySym lower = NoSymbol;
      KeySym upper = NoSymbol;
      XConvertCase(*keysym, &lower, &upper);
      if (textKeys_.levels() >= 2) row[1] = static_cast<uint32_t>(upper);
      move = *caps;
    }
    std::optional<TextKey> key = textKeys_.pressRow(row);
    if (key) pressWithShift(key->keycode, move);
  }

  // Presses a lent keycode at a level that types `keysym`, when the keyboard's state lets Shift
  // alone choose the level; false otherwise, and nothing is sent. The level Shift is at now is
  // taken over the other, which is reached by pressing Shift, never by letting it go.
  bool typeOnLentLevel(uint32_t keysym, const std::optional<XkbStateRec>& state) {
    if (textKeys_.levels() < 2 || !shiftAloneChoosesLevel(state)) return false;
    bool shifted = (state->mods & ShiftMask) != 0;
    uint8_t now = shifted ? 1 : 0;
    unsigned reachable = 1U << now;
    if (!shifted && canPressShift()) reachable |= 1U << 1;
    std::optional<TextKey> key = textKeys_.pressLevel(keysym, reachable, now);
    if (key) pressWithShift(key->keycode, key->level == now ? ShiftMove::none : ShiftMove::press);
    return true;
  }

  void releaseText(uint32_t keysym) {
    for (auto held = ownKeysHeld_.begin(); held != ownKeysHeld_.end(); ++held) {
      if (held->first != keysym) continue;
      XTestFakeKeyEvent(display_, held->second, False, CurrentTime);
      ownKeysHeld_.erase(held);
      return;
    }
    double now = backend::monotonicSeconds();
    std::optional<uint8_t> keycode = textKeys_.release(keysym, now);
    if (keycode) XTestFakeKeyEvent(display_, *keycode, False, CurrentTime);
  }

  // The server's keyboard state after the relay's requests so far, which it handles in order.
  std::optional<XkbStateRec> keyboardState() {
    XkbStateRec state{};
    if (!xkb_ || XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return state;
  }

  // Shift as `move` says around the key-down, then as the event's flags have it again: a client
  // reads the state of the key-down alone.
  void pressWithShift(KeyCode keycode, ShiftMove move) {
    KeyCode shift = modifierKeycodes_[kShiftKey];
    if (move != ShiftMove::none) {
      XTestFakeKeyEvent(display_, shift, move == ShiftMove::press ? True : False, CurrentTime);
    }
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    if (move != ShiftMove::none) {
      XTestFakeKeyEvent(display_, shift, move == ShiftMove::press ? False : True, CurrentTime);
    }
  }

  // Presses the key of the keyboard that types `keysym`, when there is one and the keyboard's
  // state lets Shift alone choose what it types; false otherwise, and nothing is sent.
  bool typeOnOwnKey(uint32_t keysym, const std::optional<XkbStateRec>& state) {
    auto found = ownKeys_.find(keysym);
    if (found == ownKeys_.end()) return false;
    OwnKey key = found->second;
    // A key that the relay holds down already must not be pressed again, nor let go by the text.
    if (keysDown_.test(key.keycode)) return false;
    for (const auto& held : ownKeysHeld_) {
      if (held.second == key.keycode) return false;
    }
    std::optional<ShiftMove> move = shiftMoveFor(key.level, state);
    if (!move) return false;
    pressWithShift(key.keycode, *move);
    ownKeysHeld_.emplace_back(keysym, key.keycode);
    return true;
  }

  bool canPressShift() const {
    return std::find(shiftKeycodes_.begin(), shiftKeycodes_.end(), modifierKeycodes_[kShiftKey]) !=
           shiftKeycodes_.end();
  }

  // Whether Shift alone chooses the level a key types at: not with Caps Lock, Num Lock, another
  // group, a level-three key, or any other modifier held (which the latched flags do not hold for
  // text).
  static bool shiftAloneChoosesLevel(const std::optional<XkbStateRec>& state) {
    return state && (state->mods & ~ShiftMask) == 0 && state->group == 0;
  }

  // How Shift must change for a key to type its keysym at `level`; none when Shift alone does not
  // choose the level, or cannot be pressed or let go as needed.
  std::optional<ShiftMove> shiftMoveFor(Level level, const std::optional<XkbStateRec>& state) {
    if (!shiftAloneChoosesLevel(state)) return std::nullopt;
    bool shifted = (state->mods & ShiftMask) != 0;
    if (level == Level::either || shifted == (level == Level::shifted)) return ShiftMove::none;
    if (!canPressShift()) return std::nullopt;
    if (!shifted) return ShiftMove::press;
    // Letting go of the relay's Shift clears Shift only when nothing else holds or locks it.
    if (!heldModifiers_[kShiftKey] ||
        ((state->latched_mods | state->locked_mods) & ShiftMask) != 0) {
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
  std::optional<ShiftMove> shiftMoveUnderCapsLock(uint32_t keysym,
                                                  const std::optional<XkbStateRec>& state) {
    if (!state || (state->mods & LockMask) == 0 || keysymsPerKeycode_ < 2) return std::nullopt;
    if ((state->mods & ~(ShiftMask | LockMask | numLockMask_)) != 0 || state->group != 0) {
      return std::nullopt;
    }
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

  Display* display_ = nullptr;
  bool xkb_ = false;
  bool trusted_ = false;
  Window root_ = 0;
  int width_ = 1;
  int height_ = 1;
  std::array<KeyCode, kModifierKeys.size()> modifierKeycodes_{};
  std::array<bool, kModifierKeys.size()> heldModifiers_{};
  int keysymsPerKeycode_ = 0;
  TextKeys textKeys_;
  // When a lent keycode was last rebound, on the monotonic clock.
  double lastRebind_ = 0;
  std::unordered_map<uint32_t, OwnKey> ownKeys_;
  std::vector<KeyCode> shiftKeycodes_;
  unsigned numLockMask_ = 0;
  // The keys the relay holds down by position, and those it holds for text.
  std::bitset<256> keysDown_;
  std::vector<std::pair<uint32_t, KeyCode>> ownKeysHeld_;
  int64_t pendingVertical_ = 0;
  int64_t pendingHorizontal_ = 0;
};

X11Input& x11() {
  static X11Input instance;
  return instance;
}

}  // namespace

namespace backend {

namespace {

class X11System final : public InputSystem {
 public:
  std::optional<CGPoint> pointerLocation() override { return x11().pointer(); }
  void deliver(const EmulatedEvent& event) override { x11().deliver(event); }
};

}  // namespace

std::unique_ptr<InputSystem> openX11() {
  if (!x11().usable()) return nullptr;
  return std::make_unique<X11System>();
}

}  // namespace backend

}  // namespace input_relay
