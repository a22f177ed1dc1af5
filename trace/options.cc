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

const std::string_view kTraceHelp =
    "[option...]\n"
    "Run the input relay on a recording platform: read its commands on standard input, answer\n"
    "them on standard output as input-relay does, and write every event it would post to a\n"
    "journal, one JSON line each, instead of to any input system.\n"
    "\n"
    "Options:\n"
    "  --journal PATH               write the journal to PATH (created or truncated);\n"
    "                               standard error by default\n"
    "  --untrusted                  the permission check answers false\n"
    "  --no-source                  the event source cannot be created\n"
    "  --pointer X,Y                where the pointer is at start-up (decimals, nan, inf,\n"
    "                               -inf); 0,0 by default\n"
    "  --no-pointer                 the start-up pointer query fails\n"
    "  --double-click-interval S    the double-click interval, seconds; 0.5 by default\n"
    "  --uptime T1,T2,...           successive uptime readings, seconds; the last repeats;\n"
    "                               the monotonic clock by default\n"
    "  --fail-create N1,N2,...      the N-th event creation of the input commands (from 1)\n"
    "                               fails\n"
    "  --help                       show this help and exit\n"
    "  --version                    show the version and exit\n"
    "\n"
    "A bad option is reported on standard error with exit status 2, before \"ready\".\n"
    "The manual page input-relay-trace(1) describes the journal (man input-relay-trace).\n";

std::variant<TraceOptions, std::string> parseTraceOptions(const std::vector<std::string>& args) {
  TraceOptions options;
  recording::Settings& settings = options.settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (InfoRequest request = infoRequest(option); request != InfoRequest::none) {
      options.info = request;
      return options;
    }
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
