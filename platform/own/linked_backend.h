// The plain object behind a CGEventRef in our own event services, and the backend that receives
// posted events: the contract between our event services, which call it, and the one backend
// linked into each binary, which defines it: recording (tests, trace tool), dropping (no input
// system at hand), on Linux the choice among its input systems (linux/input_system.h), or
// Windows.
#ifndef INPUT_RELAY_PLATFORM_OWN_LINKED_BACKEND_H_
#define INPUT_RELAY_PLATFORM_OWN_LINKED_BACKEND_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/own_event_services.h"
#include "platform/reachability.h"

namespace input_relay {

enum class EventKind { empty, mouse, keyboard, scrollWheel };

struct EmulatedEvent {
  EventKind kind = EventKind::empty;
  CGEventType type = kCGEventNull;
  CGEventFlags flags = 0;
  bool hasSource = false;

  // Mouse events; an empty event carries the pointer location here too.
  CGPoint location{0, 0};
  CGMouseButton button = kCGMouseButtonLeft;
  std::optional<int64_t> clickState;

  // Keyboard events.
  CGKeyCode key = 0;
  bool keyDown = false;
  std::optional<std::u16string> text;

  // Scroll-wheel events.
  CGScrollEventUnit units = kCGScrollEventUnitPixel;
  uint32_t wheelCount = 0;
  int32_t wheel1 = 0;
  int32_t wheel2 = 0;
  int32_t wheel3 = 0;
};

namespace backend {

// Start-up answers.
bool sourceAvailable();
std::optional<CGPoint> pointerLocation();  // none: the start-up empty event cannot be created
bool trusted();
double doubleClickInterval();
double systemUptime();

// Asked once for every mouse, keyboard and scroll-wheel event the relay creates; false makes that
// creation yield null.
bool creationSucceeds();

void deliver(const EmulatedEvent& event);
// The relay is about to wait for input or to answer: nothing delivered may wait any longer.
void flush();

// Called by a backend, from deliver, when its system refused the event: the command that posted it
// then fails instead of succeeding. Our event services keep this; no backend defines it.
void refuseDelivery();

// The first character of a text that the system cannot type (see platform::firstUntypable); none
// where every character can be typed. A question: it changes nothing, here or on the system.
std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);

// Makes the system ready for the text events about to be delivered (see platform::prepareText):
// the one place where a backend binds keys for text, installs a keymap or plans ahead before the
// text's first event; our event services call it once a text, after firstUntypable found nothing.
// The first character it could not make ready; none from a backend that needs no preparation.
std::optional<char32_t> prepareText(std::span<const uint16_t> units);

// The relay ends (end of input or a stop signal): a backend that posts to a real input system lets
// go of every key and button it holds there and gives back whatever it borrowed; the others do
// nothing. Called once, after the last event.
void unplug();

// The backends of this build's start-up choice (platform::backendNames and the others).
std::vector<std::string> names();
void useOnly(std::string_view name);
Examination examine();

// The system's monotonic clock in seconds: the one clock of every backend's waits and times, and
// the uptime of those whose system has no better one.
inline double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace backend

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_OWN_LINKED_BACKEND_H_
