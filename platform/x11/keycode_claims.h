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

namespace input_relay::x11 {

inline constexpr const char* kClaimPrefix = "_INPUT_RELAY_LENT_KEYCODE_";

// How many keycodes to claim of `available` claimable ones: three quarters, but at least a few, as
// long as two stay free for other programs that borrow a keycode without a claim. Bindings left
// behind by a relay that was killed are all taken back, even beyond that share.
size_t keycodesToClaim(size_t available);

// Claims keycodes for text, with `owner` (a window of the caller's) as the selections' owner, and
// binds each to VoidSymbol (with XKB, `xkb`, all in one change of the keymap), so that programs
// looking for a keycode without keysyms leave it alone too. Claimable is a keycode that `reserved`
// does not hold back and no running program has claimed, and that either has no keysym, or kept the
// binding of a relay that ended without giving it back (its claim's selection exists, but nobody
// owns it). Returns the claimed keycodes, highest first.
std::vector<uint8_t> claimKeycodes(Display* display, Window owner, bool xkb,
                                   const std::function<bool(int keycode)>& reserved);

// Whether some program has ever claimed `keycode` (by this rule): its binding is then lent text,
// never a key of the keyboard.
bool everClaimed(Display* display, int keycode);

}  // namespace input_relay::x11

#endif  // INPUT_RELAY_PLATFORM_X11_KEYCODE_CLAIMS_H_
