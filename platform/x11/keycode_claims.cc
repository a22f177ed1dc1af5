#include "platform/x11/keycode_claims.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/x11/keymap.h"
#include "platform/x11/lent_bindings.h"

namespace input_relay::x11 {

namespace {

constexpr size_t kLeftFree = 2;
constexpr size_t kFewest = 10;
constexpr size_t kMost = 64;
constexpr size_t kGroups = 4;

std::string claimName(int keycode) { return kClaimPrefix + std::to_string(keycode); }

// What a borrowed key was bound to when it was claimed: its XKB symbol map.
struct FoundBinding {
  unsigned char groupInfo = 0;
  unsigned char width = 0;
  std::array<unsigned char, kGroups> types{};
  std::vector<KeySym> syms;

  bool operator==(const FoundBinding&) const = default;
};

FoundBinding bindingOf(XkbDescPtr xkb, int keycode) {
  const XkbSymMapRec& map = xkb->map->key_sym_map[keycode];
  FoundBinding found{map.group_info, map.width, {}, {}};
  std::copy(std::begin(map.kt_index), std::end(map.kt_index), found.types.begin());
  KeySym* syms = XkbKeySymsPtr(xkb, keycode);
  found.syms.assign(syms, syms + static_cast<ptrdiff_t>(XkbKeyNumSyms(xkb, keycode)));
  return found;
}

// The record on the root window: the group info, the width, the four key types, the keysyms.
void record(Display* display, Atom atom, const FoundBinding& found) {
  std::vector<long> data{found.groupInfo, found.width};  // NOLINT(google-runtime-int): Xlib's type
  data.insert(data.end(), found.types.begin(), found.types.end());
  for (KeySym keysym : found.syms) data.push_back(static_cast<long>(keysym));  // NOLINT
  XChangeProperty(display, DefaultRootWindow(display), atom, XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

std::optional<FoundBinding> recorded(Display* display, Atom atom) {
  if (atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;  // NOLINT(google-runtime-int): Xlib's type
  unsigned long after = 0;  // NOLINT(google-runtime-int)
  unsigned char* data = nullptr;
  constexpr long kMostLongs = 2 + kGroups + 256;  // NOLINT(google-runtime-int)
  if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, kMostLongs, False,
                         XA_INTEGER, &type, &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<FoundBinding> found;
  if (type == XA_INTEGER && format == 32 && count >= 2 + kGroups) {
    const long* values = reinterpret_cast<const long*>(data);  // NOLINT(google-runtime-int)
    found = FoundBinding{
        static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]), {}, {}};
    for (size_t g = 0; g < kGroups; ++g)
      found->types[g] = static_cast<unsigned char>(values[2 + g]);
    for (size_t i = 2 + kGroups; i < count; ++i) {
      found->syms.push_back(static_cast<KeySym>(values[i]));
    }
  }
  if (data != nullptr) XFree(data);
  return found;
}

bool hasActions(XkbDescPtr xkb, int keycode) {
  if (!XkbKeyHasActions(xkb, keycode)) return false;
  XkbAction* actions = XkbKeyActionsPtr(xkb, keycode);
  for (int i = 0; i < XkbKeyNumActions(xkb, keycode); ++i) {
    if (actions[i].type != XkbSA_NoAction) return true;
  }
  return false;
}

bool typesNoCharacter(XkbDescPtr xkb, int keycode) {
  int count = XkbKeyNumSyms(xkb, keycode);
  KeySym* syms = XkbKeySymsPtr(xkb, keycode);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (syms[i] == NoSymbol) continue;
    if (!borrowableKeysym(static_cast<uint32_t>(syms[i]))) return false;
    any = true;
  }
  return any;
}

// The keys another client grabs on the root window, found by grabbing each with any modifiers: the
// server refuses a grab that clashes with another client's.
std::vector<std::pair<unsigned long, int>>* grabRequests = nullptr;  // NOLINT: Xlib's serials
std::vector<int>* refusedGrabs = nullptr;

int noteRefusedGrab(Display* /*display*/, XErrorEvent* error) {
  if (error->error_code != BadAccess || grabRequests == nullptr) return 0;
  for (const auto& [serial, keycode] : *grabRequests) {
    if (serial == error->serial) refusedGrabs->push_back(keycode);
  }
  return 0;
}

std::vector<int> grabbedByOthers(Display* display, const std::vector<int>& keycodes) {
  Window root = DefaultRootWindow(display);
  std::vector<std::pair<unsigned long, int>> requests;  // NOLINT(google-runtime-int)
  std::vector<int> refused;
  XSync(display, False);
  grabRequests = &requests;
  refusedGrabs = &refused;
  XErrorHandler previous = XSetErrorHandler(noteRefusedGrab);
  for (int keycode : keycodes) {
    requests.emplace_back(NextRequest(display), keycode);
    XGrabKey(display, keycode, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  for (int keycode : keycodes) {
    if (std::find(refused.begin(), refused.end(), keycode) == refused.end()) {
      XUngrabKey(display, keycode, AnyModifier, root);
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  grabRequests = nullptr;
  refusedGrabs = nullptr;
  return refused;
}

// The keys held down now, by anyone.
std::array<char, 32> keysDown(Display* display) {
  std::array<char, 32> down{};
  XQueryKeymap(display, down.data());
  return down;
}

bool isDown(const std::array<char, 32>& down, int keycode) {
  return (down[static_cast<size_t>(keycode / 8)] & (1 << (keycode % 8))) != 0;
}

std::vector<int> modifierKeycodes(Display* display) {
  std::vector<int> keycodes;
  if (XModifierKeymap* map = XGetModifierMapping(display)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
      if (map->modifiermap[i] != 0) keycodes.push_back(map->modifiermap[i]);
    }
    XFreeModifiermap(map);
  }
  return keycodes;
}

// Writes the found bindings back, in one change of the XKB keymap.
void writeFound(Display* display, const std::vector<std::pair<int, FoundBinding>>& bindings) {
  if (bindings.empty()) return;
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return;
  int lowest = xkb->max_key_code;
  int highest = xkb->min_key_code;
  for (const auto& [keycode, found] : bindings) {
    if (keycode < xkb->min_key_code || keycode > xkb->max_key_code) continue;
    KeySym* syms = XkbResizeKeySyms(xkb, keycode, static_cast<int>(found.syms.size()));
    if (syms == nullptr && !found.syms.empty()) continue;
    XkbSymMapRec& map = xkb->map->key_sym_map[keycode];
    map.group_info = found.groupInfo;
    map.width = found.width;
    std::copy(found.types.begin(), found.types.end(), std::begin(map.kt_index));
    std::copy(found.syms.begin(), found.syms.end(), syms);
    lowest = std::min(lowest, keycode);
    highest = std::max(highest, keycode);
  }
  sendKeySyms(display, xkb, lowest, highest);
  XkbFreeKeyboard(xkb, 0, True);
}

}  // namespace

size_t keycodesToClaim(size_t available, Keyboards keyboards) {
  if (available == 0) return 0;
  size_t usable = available > kLeftFree ? available - kLeftFree : 0;
  // With no more than the two to leave, one of them still lets text through.
  if (usable == 0) return 1;
  size_t share = std::max(kFewest, (usable * 3 + 3) / 4);
  // Where no person types, the borrowed keys are many and nothing else needs them.
  if (keyboards == Keyboards::physical) share = std::min(share, kMost);
  return std::min(usable, share);
}

std::vector<uint8_t> claimKeycodes(Display* display, Window owner, bool xkb, Keyboards keyboards,
                                   const std::function<bool(int keycode)>& reserved) {
  XGrabServer(display);
  Keymap keymap(display);
  XkbDescPtr desc =
      xkb ? XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd)
          : nullptr;
  bool borrowing = keyboards == Keyboards::virtualOnly && desc != nullptr;
  std::vector<int> keycodes;
  std::vector<std::string> names;
  // From the top down: the low keycodes are the ones keymaps are likelier to fill later.
  for (int keycode = keymap.last(); keycode >= keymap.first(); --keycode) {
    if (reserved(keycode)) continue;
    keycodes.push_back(keycode);
    names.push_back(claimName(keycode));
  }
  std::vector<char*> namePointers;
  namePointers.reserve(names.size());
  for (std::string& name : names) namePointers.push_back(name.data());
  std::vector<Atom> atoms(names.size(), None);
  if (!names.empty()) {
    XInternAtoms(display, namePointers.data(), static_cast<int>(names.size()), True, atoms.data());
  }
  std::vector<int> modifiers = modifierKeycodes(display);
  std::array<char, 32> down = keysDown(display);
  // Bindings left behind first, which nobody else will ever take back.
  std::vector<int> leftBehind;
  std::vector<int> empty;
  std::vector<int> borrowable;
  for (size_t i = 0; i < keycodes.size(); ++i) {
    int keycode = keycodes[i];
    bool hasKeysyms = !keymap.empty(keycode);
    if (atoms[i] != None && XGetSelectionOwner(display, atoms[i]) != None) continue;
    if (!hasKeysyms) {
      empty.push_back(keycode);
      continue;
    }
    std::optional<FoundBinding> found = recorded(display, atoms[i]);
    // A key whose binding is still the one it was found with was given back.
    bool givenBack = found && desc != nullptr && bindingOf(desc, keycode) == *found;
    // A keycode with keysyms and no claim ever made on it is the layout's or another program's.
    if (atoms[i] != None && !givenBack) {
      leftBehind.push_back(keycode);
    } else if (borrowing && typesNoCharacter(desc, keycode) && !actedOnByPosition(keycode) &&
               !hasActions(desc, keycode) && !isDown(down, keycode) &&
               std::find(modifiers.begin(), modifiers.end(), keycode) == modifiers.end()) {
      borrowable.push_back(keycode);
    }
  }
  if (!borrowable.empty()) {
    std::vector<int> grabbed = grabbedByOthers(display, borrowable);
    std::erase_if(borrowable, [&grabbed](int keycode) {
      return std::find(grabbed.begin(), grabbed.end(), keycode) != grabbed.end();
    });
  }
  // Every binding left behind is taken back, however many; free and borrowable keycodes only as
  // many as the share allows, which leaves some to the relays that start later.
  size_t available = leftBehind.size() + empty.size() + borrowable.size();
  size_t share = std::max(keycodesToClaim(available, keyboards), leftBehind.size());
  std::vector<int> chosen = leftBehind;
  chosen.insert(chosen.end(), empty.begin(), empty.end());
  chosen.insert(chosen.end(), borrowable.begin(), borrowable.end());
  chosen.resize(std::min(chosen.size(), share));
  std::sort(chosen.rbegin(), chosen.rend());
  std::vector<uint8_t> claimed;
  std::vector<TextKeys::Binding> placeholders;
  for (int keycode : chosen) {
    Atom atom = XInternAtom(display, claimName(keycode).c_str(), False);
    XSetSelectionOwner(display, atom, owner, CurrentTime);
    claimed.push_back(static_cast<uint8_t>(keycode));
    if (std::find(borrowable.begin(), borrowable.end(), keycode) != borrowable.end()) {
      // Its own binding stays until text needs the key; none is recorded over an earlier one.
      if (!recorded(display, atom)) record(display, atom, bindingOf(desc, keycode));
    } else if (keymap.empty(keycode)) {
      placeholders.push_back({static_cast<uint8_t>(keycode), TextKeys::Row{}});
    }
  }
  if (desc != nullptr) XkbFreeKeyboard(desc, 0, True);
  // Every placeholder in one change of the keymap, which is one fetch of it for every client.
  writeLentBindings(display, lentLevels(display, xkb), placeholders);
  XUngrabServer(display);
  XSync(display, False);
  return claimed;
}

void giveBackKeycodes(Display* display, size_t levels, const std::vector<uint8_t>& keycodes) {
  XkbDescPtr desc = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  std::vector<TextKeys::Binding> emptied;
  std::vector<std::pair<int, FoundBinding>> restored;
  for (uint8_t keycode : keycodes) {
    std::optional<FoundBinding> found =
        recorded(display, XInternAtom(display, claimName(keycode).c_str(), True));
    if (!found || desc == nullptr) {
      emptied.push_back({keycode, TextKeys::Row{}});
    } else if (bindingOf(desc, keycode) != *found) {
      restored.emplace_back(keycode, *found);
    }
  }
  if (desc != nullptr) XkbFreeKeyboard(desc, 0, True);
  writeLentBindings(display, levels, emptied, Unbound::empty);
  writeFound(display, restored);
}

Keyboards serverKeyboards(Display* display) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    return Keyboards::physical;
  }
  Atom xtestProperty = XInternAtom(display, "XTEST Device", True);
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  if (devices == nullptr) return Keyboards::physical;
  std::vector<InputKeyboard> keyboards;
  for (int i = 0; i < count; ++i) {
    if (devices[i].use != XISlaveKeyboard) continue;
    InputKeyboard keyboard{devices[i].name != nullptr ? devices[i].name : "", false};
    int properties = 0;
    Atom* atoms = XIListProperties(display, devices[i].deviceid, &properties);
    keyboard.xtest = xtestProperty != None && atoms != nullptr &&
                     std::find(atoms, atoms + properties, xtestProperty) != atoms + properties;
    if (atoms != nullptr) XFree(atoms);
    keyboards.push_back(std::move(keyboard));
  }
  XIFreeDeviceInfo(devices);
  return keyboardsOf(keyboards);
}

bool everClaimed(Display* display, int keycode) {
  return XInternAtom(display, claimName(keycode).c_str(), True) != None;
}

}  // namespace input_relay::x11
