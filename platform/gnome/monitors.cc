#include "platform/gnome/monitors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace input_relay::gnome {

namespace {

// DisplayConfig's layout modes: in a logical layout a monitor of scale 2 covers half its pixels.
constexpr uint32_t kLayoutLogical = 1;

// One monitor of GetCurrentState's first array: its connector and the size of its current mode.
struct Physical {
  std::string connector;
  int32_t width = 0;
  int32_t height = 0;
};

bool readCurrentMode(sd_bus_message* reply, Physical& monitor) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(siiddada{sv})") < 0) return false;
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "siiddada{sv}") > 0) {
    const char* id = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    double refresh = 0;
    double preferredScale = 0;
    if (sd_bus_message_read(reply, "siidd", &id, &width, &height, &refresh, &preferredScale) < 0 ||
        sd_bus_message_skip(reply, "ad") < 0 ||
        sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") < 0) {
      return false;
    }
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
      const char* key = nullptr;
      if (sd_bus_message_read(reply, "s", &key) < 0) return false;
      int current = 0;
      if (std::strcmp(key, "is-current") == 0) {
        if (sd_bus_message_read(reply, "v", "b", &current) < 0) return false;
        if (current != 0) {
          monitor.width = width;
          monitor.height = height;
        }
      } else if (sd_bus_message_skip(reply, "v") < 0) {
        return false;
      }
      sd_bus_message_exit_container(reply);
    }
    sd_bus_message_exit_container(reply);
    sd_bus_message_exit_container(reply);
  }
  return sd_bus_message_exit_container(reply) >= 0;
}

bool readPhysical(sd_bus_message* reply, std::vector<Physical>& monitors) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "((ssss)a(siiddada{sv})a{sv})") <
      0) {
    return false;
  }
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "(ssss)a(siiddada{sv})a{sv}") >
         0) {
    const char* connector = nullptr;
    const char* vendor = nullptr;
    const char* product = nullptr;
    const char* serial = nullptr;
    if (sd_bus_message_read(reply, "(ssss)", &connector, &vendor, &product, &serial) < 0) {
      return false;
    }
    Physical monitor{connector};
    if (!readCurrentMode(reply, monitor) || sd_bus_message_skip(reply, "a{sv}") < 0) return false;
    sd_bus_message_exit_container(reply);
    monitors.push_back(std::move(monitor));
  }
  return sd_bus_message_exit_container(reply) >= 0;
}

// A logical monitor: where it lies, and the connector of its first monitor (a mirrored logical
// monitor shows the same picture on every one of them).
struct Logical {
  int32_t x = 0;
  int32_t y = 0;
  double scale = 1;
  uint32_t transform = 0;
  std::string connector;
};

bool readLogical(sd_bus_message* reply, std::vector<Logical>& monitors) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(iiduba(ssss)a{sv})") < 0) {
    return false;
  }
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "iiduba(ssss)a{sv}") > 0) {
    Logical monitor;
    int primary = 0;
    if (sd_bus_message_read(reply, "iidub", &monitor.x, &monitor.y, &monitor.scale,
                            &monitor.transform, &primary) < 0 ||
        sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssss)") < 0) {
      return false;
    }
    const char* connector = nullptr;
    const char* vendor = nullptr;
    const char* product = nullptr;
    const char* serial = nullptr;
    while (sd_bus_message_read(reply, "(ssss)", &connector, &vendor, &product, &serial) > 0) {
      if (monitor.connector.empty()) monitor.connector = connector;
    }
    if (sd_bus_message_exit_container(reply) < 0 || sd_bus_message_skip(reply, "a{sv}") < 0) {
      return false;
    }
    sd_bus_message_exit_container(reply);
    monitors.push_back(std::move(monitor));
  }
  return sd_bus_message_exit_container(reply) >= 0;
}

uint32_t readLayoutMode(sd_bus_message* reply) {
  uint32_t mode = kLayoutLogical;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return mode;
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(reply, "s", &key) < 0) break;
    if (std::strcmp(key, "layout-mode") == 0) {
      if (sd_bus_message_read(reply, "v", "u", &mode) < 0) break;
    } else if (sd_bus_message_skip(reply, "v") < 0) {
      break;
    }
    sd_bus_message_exit_container(reply);
  }
  return mode;
}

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

std::optional<std::vector<Monitor>> monitorsOf(sd_bus_message* reply) {
  uint32_t serial = 0;
  std::vector<Physical> physical;
  std::vector<Logical> logical;
  if (sd_bus_message_read(reply, "u", &serial) < 0 || !readPhysical(reply, physical) ||
      !readLogical(reply, logical)) {
    return std::nullopt;
  }
  bool scaledLayout = readLayoutMode(reply) == kLayoutLogical;
  std::vector<Monitor> monitors;
  for (const Logical& each : logical) {
    for (const Physical& mode : physical) {
      if (mode.connector != each.connector || mode.width <= 0 || mode.height <= 0) continue;
      // Odd transforms turn the monitor a quarter.
      bool turned = (each.transform & 1U) != 0;
      double width = turned ? mode.height : mode.width;
      double height = turned ? mode.width : mode.height;
      double scale = scaledLayout && each.scale > 0 ? each.scale : 1;
      monitors.push_back(Monitor{each.connector,
                                 double(each.x),
                                 double(each.y),
                                 width / scale,
                                 height / scale,
                                 scale,
                                 {}});
    }
  }
  return monitors;
}

}  // namespace input_relay::gnome
