// The monitors of a mutter desktop as org.gnome.Mutter.DisplayConfig describes them, and which of
// them a point of the global layout goes to. Mutter takes absolute motion relative to a stream of
// one monitor and neither clamps it nor moves it to another monitor, so the relay picks the
// monitor and the offset itself.
#ifndef INPUT_RELAY_PLATFORM_GNOME_MONITORS_H_
#define INPUT_RELAY_PLATFORM_GNOME_MONITORS_H_

#include <systemd/sd-bus.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace input_relay::gnome {

struct Monitor {
  // The connector that names it to the screen cast (e.g. "DP-1").
  std::string connector;
  // Where it lies in the layout, in the layout's (logical) pixels.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // The stream's pixels per pixel of the layout: a scaled monitor's stream has its physical size
  // when the layout is logical.
  double streamScale = 1;
  // The screen-cast stream of it (an object path), once the session has one.
  std::string stream;
};

// A point of one monitor's stream.
struct StreamPoint {
  size_t monitor;
  double x;
  double y;
};

// The monitors of DisplayConfig's GetCurrentState answer, read from `reply` as sd-bus hands it,
// in the layout's order and in its pixels; none when it cannot be read.
std::optional<std::vector<Monitor>> monitorsOf(sd_bus_message* reply);

// The monitor holding (x, y), else the nearest one with the point brought to its edge; none
// without monitors. A point that is not a number counts as the layout's start.
std::optional<StreamPoint> streamPointAt(std::span<const Monitor> monitors, double x, double y);

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_MONITORS_H_
