// The backend for GNOME and other mutter desktops: posted events become input of a remote-desktop
// session of mutter's (org.gnome.Mutter.RemoteDesktop on the session bus), as if a remote user
// typed and pointed. Without mutter on the session bus, or without the Wayland connection that
// tells the desktop's layout (platform/wayland_client), it is not chosen at start-up
// (platform/linux/input_system.h).
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/gnome/keys.h"
#include "platform/gnome/pointer.h"
#include "platform/gnome/session.h"
#include "platform/gnome/text.h"
#include "platform/linux/input_system.h"
#include "platform/linux/pointer.h"
#include "platform/own/linked_backend.h"
#include "platform/wayland_client/connection.h"

namespace input_relay::backend {

namespace {

using gnome::Session;

class GnomeSystem final : public InputSystem {
 public:
  GnomeSystem(std::unique_ptr<Session> session, std::unique_ptr<gnome::DesktopKeymap> keymaps,
              std::unique_ptr<wayland_client::Connection> connection)
      : session_(std::move(session)),
        keymaps_(std::move(keymaps)),
        connection_(std::move(connection)),
        pointer_(gnome::Pointer{*session_, {}, {}}),
        keys_(*session_),
        text_(*session_, *connection_, *keymaps_) {}

  // A headless mutter's seat has no keyboard and no pointer until a session's first key and
  // pointer events create them, and without a keyboard there is no keymap, which text needs.
  // Clients learn of the new devices from the seat and receive input from them only once they have
  // asked the seat for them, so "ready" waits until the seat has both: a Shift pressed and let go
  // and a motion by nothing create them and change nothing. Mutter drops the events of a session
  // whose devices are still being made, so they are sent again until the seat shows them.
  // The layout mutter's seat has now; a seat without a keyboard names none before the relay's
  // first key makes it one.
  TextReach textReach() override {
    // Mutter that installs the relay's keymaps types every character that has a keysym.
    if (session_->offersKeymaps()) {
      TextReach reach;
      reach.limit = kChromiumWaylandLimit;
      return reach;
    }
    TextReach reach = TextReach::ofLayout();
    if (xkb_keymap* keymap = connection_->seat().keymap()) {
      if (const char* name = xkb_keymap_layout_get_name(keymap, 0)) reach.layout = name;
    }
    return reach;
  }

  bool seatReady() {
    constexpr double kPatience = 5;
    constexpr auto kRetry = std::chrono::milliseconds(20);
    double giveUp = monotonicSeconds() + kPatience;
    if (!connection_->roundtrip()) return false;
    while (!seatHasBoth()) {
      if (monotonicSeconds() > giveUp) return false;
      if (connection_->seat().keymap() == nullptr) {
        keys_.holdModifiers(kCGEventFlagMaskShift);
        keys_.holdModifiers(0);
      }
      if (!connection_->seat().hasPointer()) session_->motionRelative(0, 0);
      session_->flush();
      std::this_thread::sleep_for(kRetry);
      if (!connection_->roundtrip()) return false;
    }
    return true;
  }

  // Mutter tells a remote-desktop session nothing of where the pointer is.
  std::optional<CGPoint> pointerLocation() override { return std::nullopt; }

  // Mutter closes a session whose streams' monitors change: the relay opens another, and presses
  // again the modifiers that the next event carries.
  bool canMakeEvent() override {
    session_->process();
    if (session_->closedByMutter()) {
      keys_.forgetHeld();
      text_.forgetHeld();
      pointer_.forgetHeld();
      if (!session_->reopen() || !seatReady()) return false;
    }
    return !session_->lost();
  }

  void deliver(const EmulatedEvent& event) override {
    if (session_->lost()) return;
    if (event.kind == EventKind::keyboard && event.text) {
      // A keysym is typed as it stands: a latched Shift would change its case.
      holdModifiers(0);
      text_.type(*event.text, event.keyDown ? Press::pressed : Press::released);
      return;
    }
    holdModifiers(event.flags);
    if (event.kind == EventKind::keyboard) {
      keys_.key(event);
    } else {
      pointer_.deliver(event);
      pointerAhead_ = pointerAhead_ || event.kind == EventKind::mouse;
    }
  }

  void flush() override { session_->flush(); }

  // Mutter 50 and later hand the remote desktop's pointer events to clients a frame after its key
  // events: a modifier key let go right after a click reached the window before the click did.
  // Before the modifiers change behind pointer events, those events are given a frame's time.
  void holdModifiers(CGEventFlags flags) {
    if (flags != heldFlags_ && pointerAhead_) {
      session_->flush();
      std::this_thread::sleep_for(kPointerLead);
    }
    pointerAhead_ = pointerAhead_ && flags == heldFlags_;
    heldFlags_ = flags;
    keys_.holdModifiers(flags);
  }

  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) override {
    return text_.firstUntypable(units);
  }
  std::optional<char32_t> prepareText(std::span<const uint16_t> units) override {
    return text_.prepareText(units);
  }

  // Lets go of what the relay holds and gives the desktop its keymap back, then ends the session
  // once mutter has handled it all.
  void unplug() override {
    if (session_->lost()) return;
    text_.releaseAll();
    keys_.releaseAll();
    pointer_.releaseAll();
    text_.resetKeymap();
    session_->stop();
  }

 private:
  bool seatHasBoth() const {
    return connection_->seat().keymap() != nullptr && connection_->seat().hasPointer();
  }

  static constexpr std::chrono::milliseconds kPointerLead{40};
  CGEventFlags heldFlags_ = 0;
  bool pointerAhead_ = false;
  std::unique_ptr<Session> session_;
  // The observer of the layout connection's keymaps, which outlives it.
  std::unique_ptr<gnome::DesktopKeymap> keymaps_;
  std::unique_ptr<wayland_client::Connection> connection_;
  LinuxPointer<gnome::Pointer> pointer_;
  gnome::Keys keys_;
  gnome::Text text_;
};

}  // namespace

std::unique_ptr<InputSystem> openGnome(Unreachable& why) {
  std::unique_ptr<Session> session = Session::open(why);
  if (!session) return nullptr;
  // The desktop's keymap, read over a Wayland connection of the relay's own that never shows a
  // window: mutter types a keysym only through a key of its layout.
  auto keymaps = std::make_unique<gnome::DesktopKeymap>();
  std::unique_ptr<wayland_client::Connection> layout =
      wayland_client::Connection::open({}, wayland_client::KeymapUse::compiled, why, keymaps.get());
  if (!layout) return nullptr;
  auto system =
      std::make_unique<GnomeSystem>(std::move(session), std::move(keymaps), std::move(layout));
  // Making the seat's devices takes a key and a motion: only a relay that posts does it.
  if (lookingOnly()) return system;
  if (!system->seatReady()) {
    why = {Obstacle::noSeat, {}};
    return nullptr;
  }
  return system;
}

}  // namespace input_relay::backend
