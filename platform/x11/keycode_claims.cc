#include "platform/x11/keycode_claims.h"

#include <algorithm>
#include <string>

#include "platform/x11/keymap.h"
#include "platform/x11/lent_bindings.h"

namespace input_relay::x11 {

namespace {

constexpr size_t kLeftFree = 2;
constexpr size_t kFewest = 10;
constexpr size_t kMost = 64;

std::string claimName(int keycode) { return kClaimPrefix + std::to_string(keycode); }

}  // namespace

size_t keycodesToClaim(size_t available) {
  if (available == 0) return 0;
  size_t usable = available > kLeftFree ? available - kLeftFree : 0;
  // With no more than the two to leave, one of them still lets text through.
  if (usable == 0) return 1;
  return std::min({usable, std::max(kFewest, (usable * 3 + 3) / 4), kMost});
}

std::vector<uint8_t> claimKeycodes(Display* display, Window owner, bool xkb,
                                   const std::function<bool(int keycode)>& reserved) {
  XGrabServer(display);
  Keymap keymap(display);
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
  // Bindings left behind first, which nobody else will ever take back.
  std::vector<int> leftBehind;
  std::vector<int> empty;
  for (size_t i = 0; i < keycodes.size(); ++i) {
    bool hasKeysyms = !keymap.empty(keycodes[i]);
    // A keycode with keysyms and no claim ever made on it is the layout's or another program's.
    if (hasKeysyms && atoms[i] == None) continue;
    if (atoms[i] != None && XGetSelectionOwner(display, atoms[i]) != None) continue;
    (hasKeysyms ? leftBehind : empty).push_back(keycodes[i]);
  }
  // Every binding left behind is taken back, however many; free keycodes only as many as the
  // share allows.
  size_t share = std::max(keycodesToClaim(leftBehind.size() + empty.size()), leftBehind.size());
  std::vector<int> chosen = leftBehind;
  chosen.insert(chosen.end(), empty.begin(), empty.end());
  chosen.resize(std::min(chosen.size(), share));
  std::sort(chosen.rbegin(), chosen.rend());
  std::vector<uint8_t> claimed;
  std::vector<TextKeys::Binding> placeholders;
  for (int keycode : chosen) {
    Atom atom = XInternAtom(display, claimName(keycode).c_str(), False);
    XSetSelectionOwner(display, atom, owner, CurrentTime);
    claimed.push_back(static_cast<uint8_t>(keycode));
    placeholders.push_back({static_cast<uint8_t>(keycode), TextKeys::Row{}});
  }
  // Every placeholder in one change of the keymap, which is one fetch of it for every client.
  // That ends the grab too.
  writeLentBindings(display, lentLevels(display, xkb), placeholders);
  XUngrabServer(display);
  XSync(display, False);
  return claimed;
}

bool everClaimed(Display* display, int keycode) {
  return XInternAtom(display, claimName(keycode).c_str(), True) != None;
}

}  // namespace input_relay::x11
