// Our implementation of the event-services subset: events are plain objects, and posting hands
// them to the backend linked into the binary.
//
// The relay's event discipline is checked on every call, since a slip here would go unnoticed on
// a recording platform and misbehave only on the real one: at most one event exists at a time,
// and each is completed, posted exactly once and released exactly once. A breach ends the process
// with a message on standard error.
#include "platform/event_services.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/own/linked_backend.h"

namespace input_relay {

struct EmulatedEventSource {};

namespace {

enum class Stage { live, posted, released };

struct Tracked : EmulatedEvent {
  Stage stage = Stage::live;
};

EmulatedEventSource theSource;
Tracked* liveEvent = nullptr;
bool deliveryRefused = false;

// Events live in a ring of slots, taken in turn, so that making one allocates nothing. A released
// event keeps its slot until all the others have been taken again, so a late use of any of the
// last 16 released events is recognised instead of reading another event.
std::array<Tracked, 17> slots;
size_t nextSlot = 0;

// A slot is reset by copying this rather than a temporary built for each event: the compiler
// clears such a temporary whole before setting its members, which showed in profiles.
const Tracked kFreshEvent;

[[noreturn]] void breach(const char* what) {
  std::fprintf(stderr, "event discipline broken: %s\n", what);
  std::abort();
}

Tracked* usable(CGEventRef event, const char* call) {
  if (event == nullptr) breach(call);
  // Only ever a Tracked is handed out; a stranger is caught before anything reads through it.
  auto* record = static_cast<Tracked*>(event);
  if (record != liveEvent) {
    for (const Tracked& slot : slots) {
      if (&slot == record) breach("an event used after its release");
    }
    breach("an event that was never created");
  }
  return record;
}

// The next slot, emptied, as the one live event; the caller fills in what the event carries.
Tracked& create(CGEventSourceRef source) {
  if (liveEvent != nullptr) breach("an event created while another is still unreleased");
  Tracked& slot = slots[nextSlot];
  nextSlot = (nextSlot + 1) % slots.size();
  slot = kFreshEvent;
  slot.hasSource = source != nullptr;
  liveEvent = &slot;
  return slot;
}

Tracked* createForInput(CGEventSourceRef source, EventKind kind) {
  if (!backend::creationSucceeds()) return nullptr;
  Tracked& event = create(source);
  event.kind = kind;
  return &event;
}

}  // namespace
}  // namespace input_relay

// Apple's entry points are global C functions; what they are made of is ours.
using namespace input_relay;  // NOLINT(google-build-using-namespace)

extern "C" {

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID /*stateID*/) {
  return backend::sourceAvailable() ? &theSource : nullptr;
}

CGEventRef CGEventCreate(CGEventSourceRef source) {
  std::optional<CGPoint> location = backend::pointerLocation();
  if (!location) return nullptr;
  Tracked& event = create(source);
  event.location = *location;
  return &event;
}

CGPoint CGEventGetLocation(CGEventRef event) {
  return usable(event, "location of a null event")->location;
}

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton) {
  Tracked* event = createForInput(source, EventKind::mouse);
  if (event != nullptr) {
    event->type = mouseType;
    event->location = mouseCursorPosition;
    event->button = mouseButton;
  }
  return event;
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown) {
  Tracked* event = createForInput(source, EventKind::keyboard);
  if (event != nullptr) {
    event->type = keyDown ? kCGEventKeyDown : kCGEventKeyUp;
    event->key = virtualKey;
    event->keyDown = keyDown;
  }
  return event;
}

CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef source, CGScrollEventUnit units,
                                          uint32_t wheelCount, int32_t wheel1, int32_t wheel2,
                                          int32_t wheel3) {
  Tracked* event = createForInput(source, EventKind::scrollWheel);
  if (event != nullptr) {
    event->type = kCGEventScrollWheel;
    event->units = units;
    event->wheelCount = wheelCount;
    event->wheel1 = wheel1;
    event->wheel2 = wheel2;
    event->wheel3 = wheel3;
  }
  return event;
}

void CGEventSetType(CGEventRef event, CGEventType type) {
  usable(event, "type set on a null event")->type = type;
}

void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value) {
  Tracked* record = usable(event, "field set on a null event");
  if (field == kCGMouseEventClickState) record->clickState = value;
}

void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount stringLength,
                                     const UniChar* unicodeString) {
  Tracked* record = usable(event, "text set on a null event");
  record->text.emplace(unicodeString, unicodeString + stringLength);
}

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) {
  usable(event, "flags set on a null event")->flags = flags;
}

void CGEventPost(CGEventTapLocation /*tap*/, CGEventRef event) {
  Tracked* record = usable(event, "a null event posted");
  if (record->stage == Stage::posted) breach("an event posted twice");
  record->stage = Stage::posted;
  deliveryRefused = false;
  backend::deliver(*record);
}

void CFRelease(const void* object) {
  if (object == &theSource) breach("the event source released");
  Tracked* record = usable(static_cast<CGEventRef>(const_cast<void*>(object)), "null released");
  record->stage = Stage::released;
  liveEvent = nullptr;
}

Boolean AXIsProcessTrusted(void) { return backend::trusted() ? 1 : 0; }

}  // extern "C"

namespace input_relay::platform {

double doubleClickInterval() { return backend::doubleClickInterval(); }
double systemUptime() { return backend::systemUptime(); }
bool postRefused() { return deliveryRefused; }
void flushEvents() { backend::flush(); }

std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) {
  return backend::firstUntypable(units);
}
std::optional<char32_t> prepareText(std::span<const uint16_t> units) {
  return backend::prepareText(units);
}
void unplug() { backend::unplug(); }
std::vector<std::string> backendNames() { return backend::names(); }
void useOnlyBackend(std::string_view name) { backend::useOnly(name); }
Examination examineBackends() { return backend::examine(); }

}  // namespace input_relay::platform

namespace input_relay::backend {

void refuseDelivery() { deliveryRefused = true; }

}  // namespace input_relay::backend
