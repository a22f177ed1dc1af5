#include "platform/wlroots/keyboard.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "platform/linux/keymap_file.h"
#include "platform/stop_request.h"
#include "platform/utf16.h"
#include "platform/wayland_client/clock.h"
#include "wayland_protocols/virtual_keyboard_unstable_v1.h"

namespace input_relay::wlroots {

namespace {

using wayland_client::timestamp;
using wayland_client::waitUntil;

// Text gathered beyond this many keystrokes is sent at once, so that a long text line keeps no
// more than this in memory.
constexpr size_t kMostPendingKeystrokes = 4096;
// Requests are handed to the compositor after this many keystrokes at the latest: the library
// keeps 4 KiB of them, and when that fills while the compositor's socket is full too, it gives up
// the connection rather than wait. A keystroke takes at most a modifier state and a key, 44 bytes.
constexpr size_t kKeystrokesPerSend = 32;
// A key added for text is bound anew only this long (seconds) after its last use: Wayland clients
// read keys and keymaps in the order the compositor sent them, but X clients of Xwayland fetch a
// new keymap when they learn of it, and translate with it the keys they have read but not handled.
constexpr double kRebindHold = 0.05;
// KEY_LEFTSHIFT.
constexpr uint32_t kLeftShift = 42;

}  // namespace

std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) {
  std::optional<char32_t> untypable;
  utf16::walkChunks(units, [&](std::span<const uint16_t> part) {
    std::u16string chunk(utf16::view(part));
    std::optional<uint32_t> keysym = keysymForText(chunk);
    // Clients turn a key into text with xkbcommon, which gives none for U+0000's keysym.
    if (keysym && xkb_keysym_to_utf32(*keysym) != 0) return true;
    bool pair = chunk.size() == 2 && utf16::isLowSurrogate(chunk[1]);
    untypable = pair ? utf16::combine(chunk[0], chunk[1]) : chunk[0];
    return false;
  });
  return untypable;
}

VirtualKeyboard::VirtualKeyboard(Connection& connection, std::unique_ptr<KeymapBuilder> keymap)
    : connection_(connection), keymap_(std::move(keymap)) {
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection.keyboardManager(),
                                                                      connection.seat());
  for (const TextSlot& slot : keymap_->textSlots()) textKeys_.push_back(TextKey{slot});
  upload();
}

VirtualKeyboard::~VirtualKeyboard() {
  if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
}

void VirtualKeyboard::key(uint32_t code, Press state, uint32_t mods) {
  sendText();
  keepOwnKeymap();
  held_.set(code, state);
  setModifiers(mods, 0);
  sendKey(code, state);
}

void VirtualKeyboard::holdModifiers(uint32_t mods) {
  sendText();
  keepOwnKeymap();
  setModifiers(mods, 0);
}

void VirtualKeyboard::text(uint32_t keysym, Press state, bool shift) {
  pending_.push_back(Keystroke{keysym, state, shift});
  if (pending_.size() >= kMostPendingKeystrokes) sendText();
}

void VirtualKeyboard::sendText() {
  if (pending_.empty()) return;
  keepOwnKeymap();
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Keystroke& keystroke = pending_[i];
    // After a stop the gathered text ends with the character in progress: every press before has
    // its release.
    if (keystroke.state == Press::pressed && platform::stopRequested()) break;
    if (keystroke.state == Press::pressed && !layoutKey(keystroke.keysym) &&
        !boundFree(keystroke.keysym)) {
      bindAhead(i);
    }
    type(keystroke);
    if ((i + 1) % kKeystrokesPerSend == 0) connection_.send();
  }
  pending_.clear();
}

// The compositor tells of keymaps only as it sends them: what it has sent is read first, and a
// keymap not the relay's, in force now or when the relay's keyboard is next used, is replaced by
// the relay's before any key that depends on it.
void VirtualKeyboard::keepOwnKeymap() {
  connection_.readNews();
  if (connection_.takeForeignKeymap()) {
    inUse_ = false;
    upload();
  }
}

void VirtualKeyboard::releaseAll() {
  sendText();
  auto letGo = [this](uint32_t code) { sendKey(code, Press::released); };
  held_.letGoOfAll(letGo, letGo);
  setModifiers(0, 0);
}

std::optional<LayoutKey> VirtualKeyboard::layoutKey(uint32_t keysym) const {
  std::optional<LayoutKey> key = keymap_->find(keysym);
  if (key && held_.held(key->code)) {
    return std::nullopt;
  }
  return key;
}

bool VirtualKeyboard::boundFree(uint32_t keysym) const {
  auto bound = boundText_.find(keysym);
  return bound != boundText_.end() && !held_.held(textKeys_[bound->second].slot.code);
}

// Binds the characters that the text from `from` on needs and has no key for: as many as there
// are added keys, once only the keys whose characters that stretch of text still uses are kept.
void VirtualKeyboard::bindAhead(size_t from) {
  std::vector<uint32_t> wanted;
  std::unordered_set<uint32_t> kept;
  for (size_t i = from; i < pending_.size(); ++i) {
    uint32_t keysym = pending_[i].keysym;
    if (pending_[i].state != Press::pressed || layoutKey(keysym)) continue;
    if (boundFree(keysym)) {
      kept.insert(keysym);
      continue;
    }
    if (std::find(wanted.begin(), wanted.end(), keysym) != wanted.end()) continue;
    if (wanted.size() + kept.size() >= textKeys_.size()) break;
    wanted.push_back(keysym);
  }
  // Free places first, then those used longest ago; none on a key held by position, which text
  // must not press.
  std::vector<size_t> order;
  for (size_t i = 0; i < textKeys_.size(); ++i) {
    if (!kept.contains(textKeys_[i].keysym) && !held_.held(textKeys_[i].slot.code)) {
      order.push_back(i);
    }
  }
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return textKeys_[a].lastUsed < textKeys_[b].lastUsed;
  });
  double settled = 0;
  for (size_t n = 0; n < wanted.size() && n < order.size(); ++n) {
    TextKey& key = textKeys_[order[n]];
    if (key.keysym != 0) {
      settled = std::max(settled, key.lastUsed + kRebindHold);
      boundText_.erase(key.keysym);
    }
    // A character bound on a key held by position moves.
    auto moved = boundText_.find(wanted[n]);
    if (moved != boundText_.end()) textKeys_[moved->second].keysym = 0;
    key.keysym = wanted[n];
    boundText_[wanted[n]] = order[n];
  }
  connection_.send();
  waitUntil(settled);
  upload();
}

void VirtualKeyboard::upload() {
  std::vector<uint32_t> bound;
  bound.reserve(textKeys_.size());
  for (const TextKey& key : textKeys_) bound.push_back(key.keysym);
  std::string text = keymap_->text(bound);
  KeymapFile file(text);
  if (file.fd() < 0) return;
  // The request carries a copy of the descriptor.
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd(),
                                 static_cast<uint32_t>(file.size()));
  lastUpload_ = backend::monotonicSeconds();
  // Clients start a new keymap with no modifier and the first layout in effect, while wlroots may
  // keep the keyboard's state and pass on only a change of it (sway 1.12 did: a foot there typed
  // the first character of a new keymap from the first layout): the state goes to none first.
  zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
  sentModifiers_ = std::pair<uint32_t, uint32_t>{0, 0};
}

void VirtualKeyboard::type(const Keystroke& keystroke) {
  if (keystroke.state == Press::released) {
    std::optional<uint32_t> code = held_.releaseText(keystroke.keysym);
    if (!code) return;
    auto bound = boundText_.find(keystroke.keysym);
    if (bound != boundText_.end()) textKeys_[bound->second].lastUsed = backend::monotonicSeconds();
    sendKey(*code, Press::released);
    return;
  }
  if (std::optional<LayoutKey> key = layoutKey(keystroke.keysym)) {
    setModifiers(key->mods, key->layout);
    sendKey(key->code, Press::pressed);
    held_.holdText(keystroke.keysym, key->code);
    return;
  }
  if (!boundFree(keystroke.keysym)) return;
  TextKey& key = textKeys_[boundText_.at(keystroke.keysym)];
  // The level is the place's. An added key has one level, which Shift does not change: latched
  // Shift goes with its characters.
  bool shift = key.slot.level == 1 || (keystroke.shift && key.slot.layout == 0);
  setModifiers(shift ? keymap_->masks().shift : 0, key.slot.layout);
  key.lastUsed = backend::monotonicSeconds();
  sendKey(key.slot.code, Press::pressed);
  held_.holdText(keystroke.keysym, key.slot.code);
}

void VirtualKeyboard::setModifiers(uint32_t mods, uint32_t layout) {
  std::pair<uint32_t, uint32_t> wanted{mods, layout};
  if (sentModifiers_ == wanted) return;
  connection_.pace(1);
  zwp_virtual_keyboard_v1_modifiers(keyboard_, mods, 0, 0, layout);
  sentModifiers_ = wanted;
}

void VirtualKeyboard::sendKey(uint32_t code, Press state) {
  if (firstKeyAt_ != 0) {
    connection_.send();
    waitUntil(firstKeyAt_);
    firstKeyAt_ = 0;
  }
  connection_.pace(1);
  if (!inUse_) {
    // A compositor hands clients the keymap of a keyboard as it starts using it, at a key, and
    // labwc then keeps the modifier state from them that was sent before (the first character of
    // a text arrived from the first layout). wlroots passes on a state only when it changes: with
    // none in effect, a tap of Shift makes the keyboard the one in use, and the state goes again.
    inUse_ = true;
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    for (auto press : {WL_KEYBOARD_KEY_STATE_PRESSED, WL_KEYBOARD_KEY_STATE_RELEASED}) {
      zwp_virtual_keyboard_v1_key(keyboard_, timestamp(), kLeftShift, press);
    }
    if (sentModifiers_) {
      zwp_virtual_keyboard_v1_modifiers(keyboard_, sentModifiers_->first, 0, 0,
                                        sentModifiers_->second);
    }
  }
  zwp_virtual_keyboard_v1_key(
      keyboard_, timestamp(), code,
      state == Press::pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

}  // namespace input_relay::wlroots
