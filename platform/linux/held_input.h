// What a Linux backend holds down on its input system, kept so that it lets go of all of it at the
// end of its input and on a stop signal, whatever its system takes: keys by position, characters
// held by text, pointer buttons, and the modifier keys that hold the latched modifiers where a
// system takes keys only (KWin, mutter). Used by the wlroots, KDE and GNOME backends.
#ifndef INPUT_RELAY_PLATFORM_LINUX_HELD_INPUT_H_
#define INPUT_RELAY_PLATFORM_LINUX_HELD_INPUT_H_

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/key_positions.h"
#include "platform/linux/modifier_keys.h"
#include "platform/own_event_services.h"

namespace input_relay {

enum class Press : uint8_t { released, pressed };

class HeldKeys {
 public:
  // Linux numbers keys below 768 (KEY_MAX).
  static constexpr size_t kCodes = 768;

  void set(uint32_t code, Press state) {
    if (code < kCodes) byPosition_.set(code, state == Press::pressed);
  }
  bool held(uint32_t code) const { return code < kCodes && byPosition_.test(code); }

  // A character that text holds down, and the key that types it (the keysym itself where the
  // system takes keysyms).
  void holdText(uint32_t keysym, uint32_t key) { byText_.emplace_back(keysym, key); }
  // The key that holds `keysym` down for text, forgotten; none when text holds none.
  std::optional<uint32_t> releaseText(uint32_t keysym) {
    auto held = std::find_if(byText_.begin(), byText_.end(),
                             [&](const auto& entry) { return entry.first == keysym; });
    if (held == byText_.end()) return std::nullopt;
    uint32_t key = held->second;
    byText_.erase(held);
    return key;
  }

  // Calls `letGoOfText(key)` for every character that text holds, then `letGo(code)` for every
  // key held by position; none is held afterwards.
  template <class Text, class Position>
  void letGoOfAll(Text letGoOfText, Position letGo) {
    for (const auto& [keysym, key] : std::exchange(byText_, {})) letGoOfText(key);
    for (uint32_t code = 0; code < kCodes; ++code) {
      if (byPosition_.test(code)) letGo(code);
    }
    byPosition_.reset();
  }
  // The system let go of them itself (a session that ended).
  void forget() {
    byPosition_.reset();
    byText_.clear();
  }

 private:
  std::bitset<kCodes> byPosition_;
  std::vector<std::pair<uint32_t, uint32_t>> byText_;
};

// The buttons the relay holds, and where it last moved the pointer. No Linux system tells a
// client where the pointer is, so a button pressed before any move of the relay's acts where the
// pointer is, not at a position the relay only assumed at start-up; after a move, a button at
// another position moves the pointer there first.
class HeldButtons {
 public:
  bool mustMoveTo(double x, double y) const {
    return lastMove_ && (lastMove_->first != x || lastMove_->second != y);
  }
  void moved(double x, double y) { lastMove_ = std::make_pair(x, y); }

  void set(uint32_t code, Press state) {
    std::erase(held_, code);
    if (state == Press::pressed) held_.push_back(code);
  }
  // Calls `letGo(code)` for every button held; none is held afterwards.
  template <class Release>
  void letGoOfAll(Release letGo) {
    for (uint32_t code : std::exchange(held_, {})) letGo(code);
  }
  void forget() { held_.clear(); }

 private:
  std::optional<std::pair<double, double>> lastMove_;
  std::vector<uint32_t> held_;
};

// Keys by position on a system that takes keys only (KWin, mutter), which `Device` posts with
// keycode(code, Press): the latched modifiers held as their left keys, and every key held let go
// of at the end.
template <class Device>
class PositionKeys {
 public:
  explicit PositionKeys(Device device) : device_(device) {}

  // Presses and lets go of modifier keys until exactly those of `flags` are held.
  void holdModifiers(CGEventFlags flags) {
    for (const ModifierKey& modifier : kModifierKeys) {
      std::optional<uint16_t> code = evdevCodeAt(modifier.macCode);
      if (!code) continue;
      bool wanted = (flags & modifier.flag) != 0;
      if (wanted != held_.held(*code)) send(*code, wanted ? Press::pressed : Press::released);
    }
  }
  // Lets go of every key the relay holds.
  void releaseAll() {
    auto letGo = [this](uint32_t code) { device_.keycode(code, Press::released); };
    held_.letGoOfAll(letGo, letGo);
  }
  // The system let go of the keys itself (a session that ended).
  void forgetHeld() { held_.forget(); }

 protected:
  void send(uint32_t code, Press state) {
    if (code >= HeldKeys::kCodes) return;
    held_.set(code, state);
    device_.keycode(code, state);
  }
  bool held(uint32_t code) const { return held_.held(code); }

 private:
  Device device_;
  HeldKeys held_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_HELD_INPUT_H_
