// The stop request, which the relay's stop signals make and its text operation and every wait of
// the backends read: apart from the event services, so that a backend reads it without including
// the relay's interface. The relay sees it through event_services.h.
#ifndef INPUT_RELAY_PLATFORM_STOP_REQUEST_H_
#define INPUT_RELAY_PLATFORM_STOP_REQUEST_H_

namespace input_relay::platform {

// A stop signal has come: the relay finishes at most the event in progress, lets go of what it
// holds where the system still answers, and ends. Safe to call from a signal handler, and only the
// first call counts. Every wait of a backend ends early or is cut short from then on.
void requestStop();
// Whether a stop has been requested.
bool stopRequested();
// A descriptor that is readable once a stop has been requested, for a wait that polls; -1 where the
// system has no such descriptors (Windows). Made on the first call, so never first called from a
// signal handler.
int stopNotifier();

}  // namespace input_relay::platform

#endif  // INPUT_RELAY_PLATFORM_STOP_REQUEST_H_
