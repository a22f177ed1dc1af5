// What a relay finds when it looks for the input systems it could post to (input-relay --check):
// for each backend of the start-up choice, either what it can do there or what stopped it. The
// backends fill it in where they fail to open; the channel puts it into words.
#ifndef INPUT_RELAY_PLATFORM_REACHABILITY_H_
#define INPUT_RELAY_PLATFORM_REACHABILITY_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace input_relay {

// Why a backend could not be used; `detail` of the Unreachable says more where there is more.
enum class Obstacle : uint8_t {
  leftOut,            // not part of this build
  variableUnset,      // detail: the environment variable that names the display
  noServer,           // nothing answers at the display named; detail: its name
  noVirtualDevices,   // a compositor without the wlroots devices; detail: the missing globals
  mirWithoutDevices,  // Mir, which offers the wlroots devices when told; detail: the missing ones
  devicesRefused,     // the compositor ended the connection when the devices were made
  noKeymap,           // the keyboard layout could not be compiled
  notKwin,            // a compositor that is not KWin and offers no fake input
  kwinNotAuthorised,  // KWin, which hides its fake input from programs no desktop file names
  noSessionBus,       // detail: what sd-bus said
  noMutter,           // no remote-desktop interface on the session bus
  sessionRefused,     // mutter refused the remote-desktop session; detail: its error
  noSeat,             // the compositor's seat lacks a pointer or a keyboard
  seatless,           // the compositor announces no seat at all
  noXTest,            // detail: the display
  notTrusted,         // macOS: the Accessibility permission is not held
  servicesSession,    // Windows: session 0, which has no user's desktop
  noInputDesktop,     // Windows: a desktop of the system's (sign-in, UAC) has the input
};

struct Unreachable {
  Obstacle obstacle = Obstacle::leftOut;
  std::string detail;
};

// Which text a backend types: any character, any but the control characters that no key types, or
// those of a keyboard layout.
struct TextReach {
  enum class Scope : uint8_t { everyCharacter, everyButControls, layout };
  static TextReach ofLayout() {
    TextReach reach;
    reach.scope = Scope::layout;
    return reach;
  }
  Scope scope = Scope::everyCharacter;
  std::string layout;  // the layout's name, where known
  // What some applications receive of it all the same, as the desktop or they make it.
  std::string limit;
};

// macOS: Secure Event Input, which a password field or a terminal's secure keyboard entry turns on;
// while it is on, the keys and text that any program posts go nowhere.
struct SecureInput {
  bool on = false;
  int64_t holder = 0;  // the process that turned it on; 0 where the system does not tell
};

// On Wayland, Chromium and the Electron applications keep 16 bits of a key's character.
inline constexpr const char* kChromiumWaylandLimit =
    "Chromium and Electron applications receive a character beyond U+FFFF cut to 16 bits (U+1F600 "
    "as U+F600)";

struct BackendReport {
  enum class Finding : uint8_t { used, passedOver, notTried };
  BackendReport() = default;
  BackendReport(std::string backend, Finding found) : name(std::move(backend)), finding(found) {}

  std::string name;
  Finding finding = Finding::notTried;
  Unreachable why;  // passedOver
  TextReach text;   // used
  // What the relay should tell besides, such as a limit of the system (Windows: integrity).
  std::string note;
  SecureInput secureInput;
};

using Examination = std::vector<BackendReport>;

// The one backend of a system where the process either holds the permission to post input or not.
inline BackendReport permissionReport(std::string name, bool held) {
  BackendReport report(std::move(name),
                       held ? BackendReport::Finding::used : BackendReport::Finding::passedOver);
  if (!held) report.why.obstacle = Obstacle::notTrusted;
  return report;
}

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_REACHABILITY_H_
