// The backend for KWin (KDE Plasma on Wayland), through its fake input: posted events become the
// input of a fake device of KWin's seat. KWin offers the fake input only to a program that a
// desktop file names with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input; without it the backend
// is not chosen at start-up (platform/linux/input_system.h).
#include <memory>
#include <optional>

#include "platform/kde/connection.h"
#include "platform/kde/keys.h"
#include "platform/kde/pointer.h"
#include "platform/kde/text.h"
#include "platform/linux/input_system.h"
#include "platform/linux/key_positions.h"
#include "platform/linux/pointer.h"
#include "platform/linux/waiting.h"
#include "platform/own/linked_backend.h"
#include "platform/utf16.h"

namespace input_relay::backend {

namespace {

using kde::Connection;
using kde::FakeKeyboard;
using kde::FakePointer;
using kde::LayoutText;

// Text is paced (see pause()): this many characters, then a wait.
constexpr uint32_t kStrokesPerPause = 64;
constexpr double kPause = 0.01;

class KdeSystem final : public InputSystem {
 public:
  explicit KdeSystem(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)), pointer_(*connection_), keyboard_(*connection_) {}

  // Wayland tells a client where the pointer is only while it is over that client's surfaces.
  std::optional<CGPoint> pointerLocation() override { return std::nullopt; }

  bool canMakeEvent() override { return !connection_->lost(); }

  // The layout KWin's seat has now; a seat without a keyboard names none before the relay's first
  // key makes it one.
  TextReach textReach() override {
    // KWin that types keysyms types every character that has one; it types a character its layout
    // lacks on a key of code 255, with a keymap of its own for each, and Chromium drops a key it
    // cannot name (0 of 500 ideographs arrived on KWin 6.7).
    if (connection_->typesKeysyms()) {
      TextReach reach;
      reach.limit =
          "Chromium and Electron applications receive only the characters of the layout: KWin "
          "types the others on a key they drop";
      return reach;
    }
    TextReach reach = TextReach::ofLayout();
    if (xkb_keymap* keymap = connection_->keymap()) {
      if (const char* name = xkb_keymap_layout_get_name(keymap, 0)) reach.layout = name;
    }
    return reach;
  }

  // The text is checked against the compositor's keymap as it is now: every keymap KWin sent
  // until it had handled the relay's requests so far. Before KWin has sent one, only a key brings
  // it, which is prepareText's to send: the question cannot tell yet.
  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) override {
    if (units.empty()) return std::nullopt;
    if (connection_->typesKeysyms()) return kde::firstWithoutKeysym(units);
    connection_->roundtrip();
    const LayoutText* text = knownLayout();
    return text != nullptr ? text->firstUntypable(units) : std::nullopt;
  }

  // A seat without a keyboard gets one, and KWin sends its keymap, with the relay's first key;
  // with a keymap, the question has checked the text against it already.
  std::optional<char32_t> prepareText(std::span<const uint16_t> units) override {
    if (units.empty() || connection_->typesKeysyms() || knownLayout() != nullptr) {
      return std::nullopt;
    }
    const LayoutText* text = layout();
    if (text == nullptr) return utf16::characterAt(units, 0).value;
    return text->firstUntypable(units);
  }

  void deliver(const EmulatedEvent& event) override {
    if (connection_->lost()) return;
    keyboard_.holdModifiers(event.flags);
    if (event.kind != EventKind::keyboard) {
      pointer_.deliver(event);
    } else if (!event.text) {
      keyboard_.key(event);
    } else if (event.keyDown) {
      // Typed whole with the key-down; the text was checked before its first event.
      type(*event.text);
    }
    connection_->send();
  }

  void flush() override {
    if (!connection_->lost()) connection_->send();
  }

  // A compositor drops the requests it has not yet read from a client that is gone: the relay
  // waits until it has read them all, but not for long: a frozen KWin must not keep the ending
  // relay.
  void unplug() override {
    if (connection_->lost()) return;
    keyboard_.releaseAll();
    pointer_.releaseAll();
    connection_->roundtripWithin(wayland_client::kLastWait);
  }

 private:
  // The layout's keys as KWin's keymap has them now; null when KWin has sent no keymap. A seat
  // gains a keyboard, and its clients a keymap, with its first keyboard device, which on a
  // headless KWin can be the relay's own fake device at its first key: a tap of Shift makes it.
  const LayoutText* layout() {
    connection_->roundtrip();
    if (connection_->keymap() == nullptr && !connection_->lost()) {
      if (std::optional<uint16_t> shift = evdevCodeAt(kLeftShiftMacCode)) keyboard_.tap(*shift);
      connection_->roundtrip();
      connection_->roundtrip();
    }
    return knownLayout();
  }

  // The layout of the keymap KWin sent last, read once a keymap; none before it sent one.
  const LayoutText* knownLayout() {
    if (connection_->keymap() == nullptr) {
      text_.reset();
      return nullptr;
    }
    if (!text_ || textGeneration_ != connection_->keymapGeneration()) {
      text_.emplace(connection_->keymap());
      textGeneration_ = connection_->keymapGeneration();
    }
    return &*text_;
  }

  void type(const std::u16string& chunk) {
    bool keysyms = connection_->typesKeysyms();
    if (!keysyms && !text_) return;
    std::span<const uint16_t> units(reinterpret_cast<const uint16_t*>(chunk.data()), chunk.size());
    for (size_t i = 0; i < units.size();) {
      utf16::Character character = utf16::characterAt(units, i);
      i += character.length;
      if (keysyms) {
        std::optional<uint32_t> keysym = keysymForAnyCharacter(character.value);
        if (!keysym) continue;
        keyboard_.typeKeysym(*keysym);
      } else {
        std::optional<kde::Keystroke> stroke = text_->keystrokeFor(character.value);
        if (!stroke) continue;
        keyboard_.type(*stroke, text_->shiftKey());
      }
      if (++strokesSincePause_ >= kStrokesPerPause) pause();
    }
  }

  // KWin hands each key to the focused client at once, and ends the connection of a client that
  // has not read what it was sent when its socket's buffer is full (some 200 KB, about 1,300
  // characters of keys): a long text at full speed overwhelms a client that is slow to read, such
  // as a terminal on a busy machine. The relay waits until KWin has handled the keys so far, and a
  // moment more for the client, after every few characters.
  void pause() {
    strokesSincePause_ = 0;
    connection_->roundtrip();
    pauseUntil(monotonicSeconds() + kPause);
  }

  std::unique_ptr<Connection> connection_;
  uint32_t strokesSincePause_ = 0;
  LinuxPointer<FakePointer> pointer_;
  FakeKeyboard keyboard_;
  std::optional<LayoutText> text_;
  uint64_t textGeneration_ = 0;
};

}  // namespace

std::unique_ptr<InputSystem> openKde(Unreachable& why) {
  std::unique_ptr<Connection> connection = Connection::open(why);
  if (!connection) return nullptr;
  return std::make_unique<KdeSystem>(std::move(connection));
}

}  // namespace input_relay::backend
