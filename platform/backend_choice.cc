// The backend of the Linux relay: the input system chosen at start-up receives every event.
#include "platform/backend_choice.h"

namespace input_relay::backend {

namespace {

// The usual desktop default; neither system has such a setting for its clients to read.
constexpr double kDoubleClickInterval = 0.5;

std::unique_ptr<InputSystem> choose() {
#ifdef INPUT_RELAY_WITH_WAYLAND
  if (std::unique_ptr<InputSystem> wayland = openWayland()) return wayland;
#endif
#ifdef INPUT_RELAY_WITH_KDE
  if (std::unique_ptr<InputSystem> kde = openKde()) return kde;
#endif
#ifdef INPUT_RELAY_WITH_GNOME
  if (std::unique_ptr<InputSystem> gnome = openGnome()) return gnome;
#endif
#ifdef INPUT_RELAY_WITH_X11
  if (std::unique_ptr<InputSystem> x11 = openX11()) return x11;
#endif
  return nullptr;
}

// Chosen once, at the first question of start-up, and kept until the process exits.
InputSystem* chosen() {
  static std::unique_ptr<InputSystem> system = choose();
  return system.get();
}

}  // namespace

bool sourceAvailable() { return true; }

std::optional<CGPoint> pointerLocation() {
  InputSystem* system = chosen();
  if (system == nullptr) return CGPoint{0, 0};
  return system->pointerLocation();
}

bool trusted() { return chosen() != nullptr; }
double doubleClickInterval() { return kDoubleClickInterval; }
double systemUptime() { return monotonicSeconds(); }
bool creationSucceeds() {
  InputSystem* system = chosen();
  return system == nullptr || system->canMakeEvent();
}

void deliver(const EmulatedEvent& event) {
  if (InputSystem* system = chosen()) system->deliver(event);
}

void flush() {
  if (InputSystem* system = chosen()) system->flush();
}

std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) {
  InputSystem* system = chosen();
  if (system == nullptr) return std::nullopt;
  return system->firstUntypable(units);
}

void expectText(std::span<const uint16_t> units) {
  if (InputSystem* system = chosen()) system->expectText(units);
}

void unplug() {
  if (InputSystem* system = chosen()) system->unplug();
}

}  // namespace input_relay::backend
