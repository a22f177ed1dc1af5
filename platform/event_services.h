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

namespace input_relay::platform {

// The user's double-click interval in seconds, as the system reports it.
double doubleClickInterval();

// Seconds since the system started; only differences between two readings mean anything.
double systemUptime();

}  // namespace input_relay::platform

#endif  // INPUT_RELAY_PLATFORM_EVENT_SERVICES_H_
