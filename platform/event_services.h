// The one header through which the relay reaches the system's event services. On Apple systems it
// selects the real frameworks; everywhere else (and in the trace tool on any system) it selects our
// own implementation of the same subset.
#ifndef INPUT_RELAY_PLATFORM_EVENT_SERVICES_H_
#define INPUT_RELAY_PLATFORM_EVENT_SERVICES_H_

#if defined(__APPLE__) && !defined(INPUT_RELAY_OWN_EVENT_SERVICES)
#include <ApplicationServices/ApplicationServices.h>
#else
#include "platform/own_event_services.h"
#endif

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reachability.h"
#include "platform/stop_request.h"

namespace input_relay::platform {

// The user's double-click interval in seconds, as the system reports it.
double doubleClickInterval();

// Seconds since the system started; only differences between two readings mean anything.
double systemUptime();

// Whether the system refused the event posted last. Some systems refuse input at times (Windows:
// to a window of a higher integrity level, or while a secure desktop has the input) and say so
// only when it is posted; Quartz says nothing.
#if defined(__APPLE__) && !defined(INPUT_RELAY_OWN_EVENT_SERVICES)
inline bool postRefused() { return false; }
#else
bool postRefused();
#endif

// The relay is about to wait for input or to answer a command: a system that gathers the events
// posted so far, to send them together, sends them now.
void flushEvents();

// The first character of the text that the system cannot type at all, asked before any of the text
// is posted, so that such a text is refused whole instead of arriving with holes. Only a question:
// nothing changes on the system. Quartz types any unit it is given.
#if defined(__APPLE__) && !defined(INPUT_RELAY_OWN_EVENT_SERVICES)
inline std::optional<char32_t> firstUntypable(std::span<const uint16_t> /*units*/) {
  return std::nullopt;
}
#else
std::optional<char32_t> firstUntypable(std::span<const uint16_t> units);
#endif

// Makes the system ready for the text whose events are about to be posted, once firstUntypable
// has found every character typable: a platform that binds keys to characters binds them (those of
// several characters at once), installs its keymap and waits until the system has it. The first
// character that could not be made ready, and then none of the text may be posted; none where text
// needs no such preparation (macOS).
std::optional<char32_t> prepareText(std::span<const uint16_t> units);

// Called once as the relay ends, at the end of its input or on a stop signal. Where a key left
// down would repeat without end (X11), lets go of every key and button the relay holds and gives
// back what it borrowed; where the system needs nothing of the kind (macOS), does nothing.
void unplug();

// backendNames: the backends that --backend may name on this system, in the order of the
// start-up choice. useOnlyBackend: narrows the start-up choice to the backend of that name (one of
// backendNames()), before anything asks the system for input. examineBackends: looks for an input
// system as start-up does, backend by backend until one opens, and tells what stopped each one
// passed over. Posts no input.
#if defined(__APPLE__) && !defined(INPUT_RELAY_OWN_EVENT_SERVICES)
inline std::vector<std::string> backendNames() { return {"macos"}; }
inline void useOnlyBackend(std::string_view /*name*/) {}
inline Examination examineBackends() { return {permissionReport("macos", AXIsProcessTrusted())}; }
#else
std::vector<std::string> backendNames();
void useOnlyBackend(std::string_view name);
Examination examineBackends();
#endif

}  // namespace input_relay::platform

#endif  // INPUT_RELAY_PLATFORM_EVENT_SERVICES_H_
