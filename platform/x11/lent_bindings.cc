#include "platform/x11/lent_bindings.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>

#include "platform/x11/keymap.h"

namespace input_relay::x11 {

namespace {

constexpr size_t kLevelsPerGroup = 2;
constexpr size_t kGroups = TextKeys::kMostLevels / kLevelsPerGroup;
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

KeySym firstBound(const TextKeys::Row& row, size_t levels) {
  for (size_t level = 0; level < levels; ++level) {
    if (row[level] != 0) return row[level];
  }
  return NoSymbol;
}

// What each level types once written: a level not bound yet types what the other level of its
// group does (to clients, a letter alone on a key is small on its first level and a capital on
// its second), or with neither bound, what the first bound level of the keycode does.
TextKeys::Row filled(const TextKeys::Row& row, size_t levels) {
  KeySym first = firstBound(row, levels);
  TextKeys::Row out{};
  for (size_t group = 0; group * kLevelsPerGroup < levels; ++group) {
    size_t bare = group * kLevelsPerGroup;
    size_t width = std::min(kLevelsPerGroup, levels - bare);
    KeySym groupFirst = firstBound(TextKeys::Row{row[bare], width > 1 ? row[bare + 1] : 0}, width);
    for (size_t level = bare; level < bare + width; ++level) {
      KeySym keysym = row[level] != 0 ? row[level] : groupFirst;
      out[level] = static_cast<uint32_t>(keysym != NoSymbol ? keysym : first);
    }
  }
  return out;
}

// Writes the batch's keycodes into the server's XKB keymap in one request.
bool writeWithXkb(Display* display, const std::vector<TextKeys::Binding>& batch, Unbound unbound,
                  std::vector<KeycodeRange>& ranges) {
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return false;
  int lowest = xkb->max_key_code;
  int highest = xkb->min_key_code;
  for (const TextKeys::Binding& binding : batch) {
    int keycode = binding.keycode;
    if (keycode < xkb->min_key_code || keycode > xkb->max_key_code) continue;
    lowest = std::min(lowest, keycode);
    highest = std::max(highest, keycode);
    TextKeys::Row row = filled(binding.row, TextKeys::kMostLevels);
    bool placeholder = firstBound(binding.row, TextKeys::kMostLevels) == NoSymbol;
    int groups =
        placeholder ? (unbound == Unbound::placeholder ? 1 : 0) : static_cast<int>(kGroups);
    int width = placeholder ? 1 : static_cast<int>(kLevelsPerGroup);
    KeySym* syms = XkbResizeKeySyms(xkb, keycode, std::max(groups * width, 1));
    if (syms == nullptr) {
      XkbFreeKeyboard(xkb, 0, True);
      return false;
    }
    XkbSymMapRec& map = xkb->map->key_sym_map[keycode];
    map.width = static_cast<unsigned char>(width);
    map.group_info = static_cast<unsigned char>(XkbSetGroupInfo(groups, XkbWrapIntoRange, 0));
    if (placeholder) {
      map.kt_index[0] = XkbOneLevelIndex;
      syms[0] = groups > 0 ? XK_VoidSymbol : NoSymbol;
      continue;
    }
    for (size_t group = 0; group < kGroups; ++group) {
      KeySym bare = row[group * kLevelsPerGroup];
      KeySym shifted = row[group * kLevelsPerGroup + 1];
      // The keymap's own alphabetic type for a letter and its capital: Caps Lock and Shift then
      // undo each other, as on the keyboard's letter keys.
      map.kt_index[group] = isCasePair(bare, shifted) ? XkbAlphabeticIndex : XkbTwoLevelIndex;
      syms[group * kLevelsPerGroup] = bare;
      syms[group * kLevelsPerGroup + 1] = shifted;
    }
  }
  if (std::optional<KeycodeRange> range = sendKeySyms(display, xkb, lowest, highest)) {
    ranges.push_back(*range);
  }
  XkbFreeKeyboard(xkb, 0, True);
  return true;
}

}  // namespace

std::optional<KeycodeRange> sendKeySyms(Display* display, XkbDescPtr xkb, int lowest, int highest) {
  if (lowest > highest) return std::nullopt;
  XkbMapChangesRec changes{};
  changes.changed = XkbKeySymsMask;
  changes.first_key_sym = static_cast<KeyCode>(lowest);
  changes.num_key_syms = static_cast<unsigned char>(highest - lowest + 1);
  XkbChangeMap(display, xkb, &changes);
  return KeycodeRange{lowest, highest - lowest + 1};
}

size_t lentLevels(Display* display, bool xkb) {
  if (xkb) return TextKeys::kMostLevels;
  Keymap keymap(display);
  return keymap.perKeycode() >= 2 ? kLevelsPerGroup : 1;
}

std::vector<KeySym> coreColumnsOf(const TextKeys::Row& row, size_t levels, int perKeycode) {
  std::vector<KeySym> columns(static_cast<size_t>(std::max(perKeycode, 0)), NoSymbol);
  if (columns.empty()) return columns;
  TextKeys::Row typed = filled(row, levels);
  if (typed[0] == 0) {
    columns[0] = XK_VoidSymbol;  // still claimed, though it types nothing
    return columns;
  }
  if (levels > kLevelsPerGroup) {
    // Two levels of each group in turn, as the core keymap shows an XKB key of four groups.
    for (size_t i = 0; i < columns.size() && i < levels; ++i) columns[i] = typed[i];
    return columns;
  }
  // Every pair of columns (each group's first two levels, then further levels) repeats the levels,
  // so that neither the layout's group nor a level-three key changes what the key types.
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = typed[i % levels];
  if (levels == kLevelsPerGroup && isCasePair(typed[0], typed[1])) {
    // The letter and its capital, and no further levels: a key of the server's alphabetic kind,
    // on which Caps Lock and Shift undo each other.
    for (size_t i = kTwoGroupsColumns; i < columns.size(); ++i) columns[i] = NoSymbol;
  }
  return columns;
}

std::vector<KeycodeRange> writeLentBindings(Display* display, size_t levels,
                                            const std::vector<TextKeys::Binding>& batch,
                                            Unbound unbound) {
  std::vector<KeycodeRange> ranges;
  if (batch.empty()) return ranges;
  if (levels > kLevelsPerGroup) {
    XGrabServer(display);
    bool written = writeWithXkb(display, batch, unbound, ranges);
    XUngrabServer(display);
    if (written) return ranges;
    levels = kLevelsPerGroup;
  }
  Keymap keymap(display);
  if (keymap.perKeycode() <= 0) return ranges;
  for (const TextKeys::Binding& binding : batch) {
    std::vector<KeySym> columns = coreColumnsOf(binding.row, levels, keymap.perKeycode());
    if (unbound == Unbound::empty && columns[0] == XK_VoidSymbol) columns[0] = NoSymbol;
    XChangeKeyboardMapping(display, binding.keycode, keymap.perKeycode(), columns.data(), 1);
    ranges.emplace_back(binding.keycode, 1);
  }
  return ranges;
}

}  // namespace input_relay::x11
