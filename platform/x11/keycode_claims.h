// Claims on the keycodes lent to text, so that relays (and any other program that follows the same
// rule) running at once never lend the same keycode, and a relay that was killed leaves nothing
// that the next one cannot take back.
//
// A keycode is claimed by owning the selection named kClaimPrefix and its number. Selection
// ownership is the server's own record of which client holds something: it drops the ownership
// when its client goes away, however that happens. Claims are checked and taken while the server
// is grabbed, so that two programs starting at once cannot both take a keycode that was free.
#ifndef INPUT_RELAY_PLATFORM_X11_KEYCODE_CLAIMS_H_
#define INPUT_RELAY_PLATFORM_X11_KEYCODE_CLAIMS_H_

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/x11/virtual_display.h"

namespace input_relay::x11 {

inline constexpr const char* kClaimPrefix = "_INPUT_RELAY_LENT_KEYCODE_";

// How many keycodes to claim of `available` claimable ones: three quarters, but at least a few, as
// long as two stay free for other programs that borrow a keycode without a claim; at most 64 where
// the server has a keyboard besides XTest's. Bindings left behind by a relay that was killed are
// all taken back, even beyond that share.
size_t keycodesToClaim(size_t available, Keyboards keyboards);

// Claims keycodes for text, with `owner` (a window of the caller's) as the selections' owner, and
// binds each keycode without keysyms to VoidSymbol (with XKB, `xkb`, all in one change of the
// keymap), so that programs looking for a keycode without keysyms leave it alone too. Claimable is
// a keycode that `reserved` does not hold back and no running program has claimed, and that either
// has no keysym, or kept the binding of a relay that ended without giving it back (its claim's
// selection exists, but nobody owns it, and the binding is not the one recorded as found). On a
// virtual display (`keyboards`, with XKB), the share is taken of those and of every key that types
// no character (virtual_display.h) and that no client grabs, no key is holding down and the server
// gives no action; what such a key was bound to is recorded on the root window (the property of the
// claim's name), so that whoever gives it back, this relay or the next one after a kill, binds it
// as it was found. Returns the claimed keycodes, highest first.
std::vector<uint8_t> claimKeycodes(Display* display, Window owner, bool xkb, Keyboards keyboards,
                                   const std::function<bool(int keycode)>& reserved);

// Gives claimed keycodes back: each to the binding recorded as found, or to no keysym at all. A
// keycode that has its found binding already is left alone.
// `levels`: how many levels the lent keycodes have (lent_bindings.h).
void giveBackKeycodes(Display* display, size_t levels, const std::vector<uint8_t>& keycodes);

// The server's keyboards, as XInput lists them (all keyboards are counted as physical when the
// server has no XInput 2).
Keyboards serverKeyboards(Display* display);

// Whether some program has ever claimed `keycode` (by this rule): its binding is then lent text,
// never a key of the keyboard.
bool everClaimed(Display* display, int keycode);

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_KEYCODE_CLAIMS_H_
