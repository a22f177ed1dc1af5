// The backend of the Linux relay: the input system chosen at start-up receives every event.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/input_system.h"

namespace input_relay::backend {

namespace {

// The usual desktop default; neither system has such a setting for its clients to read.
constexpr double kDoubleClickInterval = 0.5;

using Opener = std::unique_ptr<InputSystem> (*)(Unreachable&);

struct Candidate {
  std::string_view name;
  Opener open;  // null: left out of this build
};

// The order of the start-up choice.
const std::array<Candidate, 4> kCandidates{{
#ifdef INPUT_RELAY_WITH_WAYLAND
    {"wlroots", openWayland},
#else
    {"wlroots", nullptr},
#endif
#ifdef INPUT_RELAY_WITH_KDE
    {"kde", openKde},
#else
    {"kde", nullptr},
#endif
#ifdef INPUT_RELAY_WITH_GNOME
    {"gnome", openGnome},
#else
    {"gnome", nullptr},
#endif
#ifdef INPUT_RELAY_WITH_X11
    {"x11", openX11},
#else
    {"x11", nullptr},
#endif
}};

bool looking = false;

// The one backend the command line named (--backend), if it did.
std::string_view& onlyName() {
  static std::string_view name;
  return name;
}

bool considered(const Candidate& candidate) {
  return onlyName().empty() || onlyName() == candidate.name;
}

std::unique_ptr<InputSystem> open(const Candidate& candidate, Unreachable& why) {
  if (candidate.open == nullptr) {
    why = {Obstacle::leftOut, {}};
    return nullptr;
  }
  return candidate.open(why);
}

std::unique_ptr<InputSystem> choose() {
  for (const Candidate& candidate : kCandidates) {
    if (!considered(candidate)) continue;
    Unreachable why;
    if (std::unique_ptr<InputSystem> system = open(candidate, why)) return system;
  }
  return nullptr;
}

// Chosen once, at the first question of start-up, and kept until the process exits.
InputSystem* chosen() {
  static std::unique_ptr<InputSystem> system = choose();
  return system.get();
}

}  // namespace

std::vector<std::string> names() {
  std::vector<std::string> all;
  all.reserve(kCandidates.size());
  for (const Candidate& candidate : kCandidates) all.emplace_back(candidate.name);
  return all;
}

void useOnly(std::string_view name) {
  for (const Candidate& candidate : kCandidates) {
    if (candidate.name == name) onlyName() = candidate.name;
  }
}

// Each system opened here is closed again before the next is tried: what a relay would use is
// looked at, never kept.
Examination examine() {
  looking = true;
  Examination found;
  bool opened = false;
  for (const Candidate& candidate : kCandidates) {
    if (!considered(candidate)) continue;
    BackendReport report(std::string(candidate.name), BackendReport::Finding::notTried);
    if (opened) {
      found.push_back(std::move(report));
      continue;
    }
    if (std::unique_ptr<InputSystem> system = open(candidate, report.why)) {
      report.finding = BackendReport::Finding::used;
      report.text = system->textReach();
      opened = true;
    } else {
      report.finding = BackendReport::Finding::passedOver;
    }
    found.push_back(std::move(report));
  }
  return found;
}

bool lookingOnly() { return looking; }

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

std::optional<char32_t> prepareText(std::span<const uint16_t> units) {
  InputSystem* system = chosen();
  return system != nullptr ? system->prepareText(units) : std::nullopt;
}

void unplug() {
  if (InputSystem* system = chosen()) system->unplug();
}

}  // namespace input_relay::backend
