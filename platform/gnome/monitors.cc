#include "platform/gnome/monitors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace input_relay::gnome {

namespace {

// The last whole pixel of a monitor's side that starts at `start`, for a point beyond it.
double within(double value, double start, double size) {
  if (value < start) return start;
  if (value >= start + size) return start + std::max(size - 1, 0.0);
  return value;
}

}  // namespace

std::optional<StreamPoint> streamPointAt(std::span<const Monitor> monitors, double x, double y) {
  if (monitors.empty()) return std::nullopt;
  if (std::isnan(x) || std::isnan(y)) {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    for (const Monitor& monitor : monitors) {
      left = std::min(left, monitor.x);
      top = std::min(top, monitor.y);
    }
    if (std::isnan(x)) x = left;
    if (std::isnan(y)) y = top;
  }
  size_t nearest = 0;
  double nearestDistance = std::numeric_limits<double>::infinity();
  double nearestX = 0;
  double nearestY = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& monitor = monitors[i];
    double inX = within(x, monitor.x, monitor.width);
    double inY = within(y, monitor.y, monitor.height);
    double distance = std::hypot(inX - x, inY - y);
    if (distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
      nearestX = inX;
      nearestY = inY;
    }
  }
  const Monitor& chosen = monitors[nearest];
  return StreamPoint{nearest, (nearestX - chosen.x) * chosen.streamScale,
                     (nearestY - chosen.y) * chosen.streamScale};
}

}  // namespace input_relay::gnome
