// The backend for a system whose input we cannot reach: like the real event services of a process
// without the Accessibility permission, it answers the permission check false and drops every
// posted event, so the relay says so truthfully and otherwise speaks its protocol. Its text answers
// are those of platform/own/text_as_is.cc.
#include <string>
#include <utility>
#include <vector>

#include "platform/own/linked_backend.h"

namespace input_relay {

namespace backend {

bool sourceAvailable() { return true; }
std::optional<CGPoint> pointerLocation() { return CGPoint{0, 0}; }
bool trusted() { return false; }
double doubleClickInterval() { return 0.5; }
double systemUptime() { return monotonicSeconds(); }
bool creationSucceeds() { return true; }
void deliver(const EmulatedEvent& /*event*/) {}
void flush() {}
void unplug() {}

// The names of the Linux backends, each left out of this build.
std::vector<std::string> names() { return {"wlroots", "kde", "gnome", "x11"}; }
void useOnly(std::string_view /*name*/) {}
Examination examine() {
  Examination found;
  for (std::string& name : names()) {
    found.emplace_back(std::move(name), BackendReport::Finding::passedOver);
  }
  return found;
}

}  // namespace backend

}  // namespace input_relay
