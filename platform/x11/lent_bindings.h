// Writing the bindings of lent keycodes into the server's keymap.
//
// With XKB, a lent keycode has four groups of two levels, and one change of the keymap writes every
// keycode of a batch: each change makes every client fetch the whole keymap anew, and a batch of
// keycodes scattered over the keymap would otherwise cost one fetch per keycode. The change spans
// the keycodes from the lowest of the batch to the highest, so the keys between them are written
// again as the server has them, with the server grabbed meanwhile so that no other change comes in
// between. Without XKB, a lent keycode has the two levels of the core keymap, each keycode its own
// change.
#ifndef INPUT_RELAY_PLATFORM_X11_LENT_BINDINGS_H_
#define INPUT_RELAY_PLATFORM_X11_LENT_BINDINGS_H_

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/x11/text_keys.h"

namespace input_relay::x11 {

// How many levels a lent keycode has: four groups of two with XKB, else the core keymap's first
// two columns (or one, when the keymap has one column).
size_t lentLevels(Display* display, bool xkb);

// A keycode's range of keycodes that one change of the keymap covers: the first and how many.
using KeycodeRange = std::pair<int, int>;

// What a row of no keysyms is written as: the placeholder VoidSymbol, which types nothing but
// shows that the keycode is taken, or no keysym at all, as a keycode that is given back.
enum class Unbound : uint8_t { placeholder, empty };

// Writes the batch, each row of `levels` levels. Returns the ranges the server announces as
// changed, in order.
std::vector<KeycodeRange> writeLentBindings(Display* display, size_t levels,
                                            const std::vector<TextKeys::Binding>& batch,
                                            Unbound unbound = Unbound::placeholder);

// Sends the key symbols of `xkb`'s keycodes from `lowest` to `highest` to the server as one change
// of its keymap; nothing when the range is empty. Returns the range announced as changed.
std::optional<KeycodeRange> sendKeySyms(Display* display, XkbDescPtr xkb, int lowest, int highest);

// The core keymap's columns of a keycode bound to `row` of `levels` levels, as the server reports
// them, `perKeycode` columns in all.
std::vector<KeySym> coreColumnsOf(const TextKeys::Row& row, size_t levels, int perKeycode);

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_LENT_BINDINGS_H_
