// The backend for Wayland compositors that offer the wlroots virtual pointer and the virtual
// keyboard (sway and its kin): posted events become the input of two virtual devices of the seat.
// Without such a compositor it is not chosen at start-up (platform/linux/input_system.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/linux/input_system.h"
#include "platform/linux/key_positions.h"
#include "platform/linux/keymap_builder.h"
#include "platform/linux/pointer.h"
#include "platform/linux/waiting.h"
#include "platform/own/linked_backend.h"
#include "platform/wlroots/connection.h"
#include "platform/wlroots/keyboard.h"
#include "platform/wlroots/pointer.h"

namespace input_relay::backend {

namespace {

using wlroots::Connection;
using wlroots::VirtualKeyboard;
using wlroots::VirtualPointer;

// Keys added to the keymap for text: the more there are, the more different characters one keymap
// carries, and the larger the keymap that the compositor and every client compile on each upload.
constexpr size_t kTextKeys = 512;

// How long the relay lets a compositor that handles the two devices apart take one device's
// events before it sends the other's: measured on Mir 2.28, events 1 ms apart kept their order.
constexpr double kDeviceSwitchPause = 0.005;

// How long the windows already open get to ask a seat for a device it gained from the relay: wev
// asked cage for the pointer 6 ms after the seat announced it; a window busy drawing may take a
// frame or two longer. Waited only where the seat lacked a pointer of its own.
constexpr double kClientsAskingTime = 0.1;

class WaylandSystem final : public InputSystem {
 public:
  WaylandSystem(std::unique_ptr<Connection> connection, std::unique_ptr<KeymapBuilder> keymap)
      : connection_(std::move(connection)),
        pointer_(*connection_),
        keyboard_(*connection_, std::move(keymap)) {}

  // Whether the compositor took the devices and the keymap: a compositor that refuses a client
  // either device ends its connection with an error. Clients learn of a seat's pointer and
  // keyboard from the seat, and receive input from them only once they have asked the seat for
  // them: on a seat that had neither before, input sent before the seat announces the new devices
  // is lost to every client, so "ready" waits for that announcement (which a compositor makes as
  // it creates a device, and so arrives within a round trip or two).
  //
  // The windows already open then ask the seat for the new devices, each in its own time, which no
  // other client can observe, and input sent before a window's request reaches the compositor is
  // lost to it. On a seat that had no keyboard before the relay's, the first key waits until
  // clients have had time to ask (Chromium, asking last, lost a tenth of a second of text on an
  // idle machine). On a seat that had no pointer, "ready" gives them a moment (a window under cage,
  // open before a relay that followed another, asked for the pointer only after that relay's whole
  // input, and so got none of its moves and clicks). A seat with devices of its own (a desktop's
  // mouse and keyboard, or another relay's) keeps its clients' devices, and costs nothing.
  bool accepted() {
    constexpr int kRoundTrips = 3;
    constexpr double kClientsAsk = 0.25;
    bool seatHadKeyboard = connection_->seatHasKeyboard();
    bool seatHadPointer = connection_->seatHasPointer();
    if (!connection_->send()) return false;
    for (int i = 0; i < kRoundTrips && !connection_->seatHasPointerAndKeyboard(); ++i) {
      if (!connection_->roundtrip()) return false;
    }
    if (!seatHadKeyboard) keyboard_.holdFirstKeyUntil(monotonicSeconds() + kClientsAsk);
    if (!seatHadPointer && connection_->seatHasPointerAndKeyboard()) {
      pauseUntil(monotonicSeconds() + kClientsAskingTime);
    }
    return connection_->roundtrip();
  }

  // Wayland tells a client where the pointer is only while it is over that client's surfaces.
  std::optional<CGPoint> pointerLocation() override { return std::nullopt; }

  // A character the layout lacks goes into a keymap of the relay's own.
  TextReach textReach() override {
    TextReach reach;
    reach.limit = kChromiumWaylandLimit;
    return reach;
  }

  // The compositor may have gone since the last event: the line that finds it gone fails.
  bool canMakeEvent() override {
    connection_->readNews();
    return !connection_->lost();
  }

  std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) override {
    return wlroots::firstUntypable(units);
  }

  void deliver(const EmulatedEvent& event) override {
    if (connection_->lost()) return;
    if (event.kind == EventKind::keyboard && event.text) {
      // Gathered while more commands are at hand, so that the characters the layout lacks go into
      // as few keymaps as can be.
      if (std::optional<uint32_t> keysym = keysymForText(*event.text)) {
        switchTo(Device::keyboard);
        keyboard_.text(*keysym, event.keyDown ? Press::pressed : Press::released,
                       (event.flags & kCGEventFlagMaskShift) != 0);
      }
      return;
    }
    keyboard_.sendText();
    if (event.kind == EventKind::keyboard) {
      switchTo(Device::keyboard);
      key(event);
    } else if (event.kind != EventKind::empty) {
      keyboard_.holdModifiers(modifiersOf(event.flags));
      switchTo(Device::pointer);
      pointer_.deliver(event);
    }
    connection_->send();
  }

  void flush() override {
    if (connection_->lost()) return;
    keyboard_.sendText();
    connection_->send();
  }

  // The compositor keeps a virtual device's buttons pressed, and its implicit grab, after the
  // device is gone, so the relay lets go of all it holds. It then waits until the compositor has
  // read every request (one drops the requests it has not read from a client that is gone), but
  // not for long: a frozen compositor must not keep the ending relay.
  void unplug() override {
    if (connection_->lost()) return;
    keyboard_.releaseAll();
    pointer_.releaseAll();
    connection_->roundtripWithin(wlroots::kLastWait);
  }

 private:
  enum class Device : uint8_t { none, pointer, keyboard };

  // The protocols order the events of one device, not those of two. Mir hands a virtual
  // pointer's events on to its clients apart from the keyboard's, after the keys that came with
  // them in one read (a round trip is not enough: its answer comes first), so a click that
  // focuses a window would come after the text meant for it. There, before the other device's
  // first event, the relay sends what it has and gives the compositor a moment; elsewhere the
  // order of the requests is the order of the input.
  void switchTo(Device device) {
    if (lastDevice_ != Device::none && lastDevice_ != device &&
        connection_->devicesHandledApart()) {
      if (connection_->roundtrip()) pauseUntil(monotonicSeconds() + kDeviceSwitchPause);
    }
    lastDevice_ = device;
  }

  // Keys by position; a modifier key's flags-changed event presses or lets go of that modifier's
  // key as well, and every key carries the latched modifiers as the keyboard's state.
  void key(const EmulatedEvent& event) {
    std::optional<uint16_t> code = evdevCodeAt(event.key);
    if (!code) return;
    keyboard_.key(*code, event.keyDown ? Press::pressed : Press::released,
                  modifiersOf(event.flags));
  }

  uint32_t modifiersOf(CGEventFlags flags) const {
    const ModifierMasks& masks = keyboard_.keymap().masks();
    uint32_t mods = 0;
    if ((flags & kCGEventFlagMaskShift) != 0) mods |= masks.shift;
    if ((flags & kCGEventFlagMaskControl) != 0) mods |= masks.control;
    if ((flags & kCGEventFlagMaskAlternate) != 0) mods |= masks.alt;
    if ((flags & kCGEventFlagMaskCommand) != 0) mods |= masks.super;
    return mods;
  }

  std::unique_ptr<Connection> connection_;
  LinuxPointer<VirtualPointer> pointer_;
  VirtualKeyboard keyboard_;
  Device lastDevice_ = Device::none;
};

}  // namespace

std::unique_ptr<InputSystem> openWayland(Unreachable& why) {
  std::unique_ptr<Connection> connection = Connection::open(kOwnKeymapMark, why);
  if (!connection) return nullptr;
  // The layout the environment names (XKB_DEFAULT_LAYOUT and its kin), else the library's default.
  std::unique_ptr<KeymapBuilder> keymap = KeymapBuilder::compile(
      LayoutNames{}, kTextKeys,
      connection->keepsFirstLayout() ? TextPlaces::addedKeys : TextPlaces::namedKeys);
  if (!keymap) {
    why = {Obstacle::noKeymap, {}};
    return nullptr;
  }
  auto system = std::make_unique<WaylandSystem>(std::move(connection), std::move(keymap));
  if (!system->accepted()) {
    why = {Obstacle::devicesRefused, {}};
    return nullptr;
  }
  return system;
}

}  // namespace input_relay::backend
