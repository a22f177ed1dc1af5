#include "trace/options.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "channel/interpreter.h"

namespace input_relay {

namespace {

// Plain decimal numbers as the relay reads them; a pointer may also be where no number is.
std::optional<double> readDouble(std::string_view text, bool nonFinite) {
  if (nonFinite) {
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  return number({text}, 0);
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

std::variant<TraceOptions, std::string> parseTraceOptions(const std::vector<std::string>& args) {
  TraceOptions options;
  recording::Settings& settings = options.settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--untrusted") {
      settings.trusted = false;
      continue;
    }
    if (option == "--no-source") {
      settings.sourceAvailable = false;
      continue;
    }
    if (option == "--no-pointer") {
      settings.pointer.reset();
      continue;
    }
    bool takesValue = option == "--journal" || option == "--pointer" ||
                      option == "--double-click-interval" || option == "--uptime" ||
                      option == "--fail-create";
    if (!takesValue) return "unknown option " + option;
    if (i + 1 == args.size()) return option + " needs a value";
    std::string_view value = args[++i];
    std::string bad = "bad value for " + option + ": " + std::string(value);

    if (option == "--journal") {
      if (value.empty()) return bad;
      options.journalPath = std::string(value);
    } else if (option == "--pointer") {
      std::vector<std::string_view> parts = split(value);
      if (parts.size() != 2) return bad;
      std::optional<double> x = readDouble(parts[0], true);
      std::optional<double> y = readDouble(parts[1], true);
      if (!x || !y) return bad;
      settings.pointer = CGPoint{*x, *y};
    } else if (option == "--double-click-interval") {
      std::optional<double> seconds = readDouble(value, false);
      if (!seconds) return bad;
      settings.doubleClickInterval = *seconds;
    } else if (option == "--uptime") {
      settings.uptimes.clear();
      for (std::string_view part : split(value)) {
        std::optional<double> seconds = readDouble(part, false);
        if (!seconds) return bad;
        settings.uptimes.push_back(*seconds);
      }
    } else {
      settings.failingCreations.clear();
      for (std::string_view part : split(value)) {
        std::optional<int64_t> n = readInt64(part);
        if (!n || *n < 1) return bad;
        settings.failingCreations.insert(static_cast<uint64_t>(*n));
      }
    }
  }
  return options;
}

}  // namespace input_relay
