/*
 * Plays the part of a backend from configured settings and keeps what is posted to it. One
 * Recorder, made on first use, holds the settings, the counters and the events, and configure
 * replaces it whole. creationSucceeds and deliver each number their calls from 1 and look the
 * number up in the settings to decide which ones fail.
 */
#include "platform/recording/recording.h"

#include <utility>

#include "platform/utf16.h"

namespace input_relay {

namespace {

struct Recorder {
  recording::Settings settings;
  recording::Sink sink;
  std::vector<EmulatedEvent> posted;
  uint64_t creations = 0;
  uint64_t deliveries = 0;
  size_t uptimeReadings = 0;
  std::string onlyBackend;
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

}  // namespace

namespace recording {

void configure(Settings settings, Sink sink) {
  recorder() = Recorder{std::move(settings), std::move(sink), {}, 0, 0, 0, {}};
}

const std::vector<EmulatedEvent>& posted() { return recorder().posted; }
const std::string& onlyBackend() { return recorder().onlyBackend; }

}  // namespace recording

namespace backend {

bool sourceAvailable() { return recorder().settings.sourceAvailable; }
std::optional<CGPoint> pointerLocation() { return recorder().settings.pointer; }
bool trusted() { return recorder().settings.trusted; }
double doubleClickInterval() { return recorder().settings.doubleClickInterval; }

double systemUptime() {
  Recorder& r = recorder();
  const std::vector<double>& uptimes = r.settings.uptimes;
  if (uptimes.empty()) return monotonicSeconds();
  // Past the end the last reading repeats: with uptimes 1.0 and 2.5, the calls give 1.0, 2.5, 2.5
  // and so on.
  size_t index = r.uptimeReadings < uptimes.size() ? r.uptimeReadings : uptimes.size() - 1;
  ++r.uptimeReadings;
  return uptimes[index];
}

bool creationSucceeds() {
  Recorder& r = recorder();
  // Counted before the lookup, so a set holding 2 fails the second call alone.
  return r.settings.failingCreations.count(++r.creations) == 0;
}

void deliver(const EmulatedEvent& event) {
  Recorder& r = recorder();
  if (r.settings.refusedDeliveries.count(++r.deliveries) != 0) refuseDelivery();
  // With a sink the event is only forwarded, and posted stays empty.
  if (r.sink) {
    r.sink(event);
  } else {
    r.posted.push_back(event);
  }
}

void flush() {}

std::optional<char32_t> firstUntypable(std::span<const uint16_t> units) {
  const std::set<char32_t>& untypable = recorder().settings.untypable;
  if (untypable.empty()) return std::nullopt;
  for (size_t t = 0; t < units.size();) {
    utf16::Character character = utf16::characterAt(units, t);
    if (untypable.count(character.value) != 0) return character.value;
    // A surrogate pair is looked up once, as one character, and skipped as two units; a lone
    // surrogate is looked up as U+FFFD.
    t += character.length;
  }
  return std::nullopt;
}

// The journal shows what was posted, not what was prepared.
std::optional<char32_t> prepareText(std::span<const uint16_t> /*units*/) { return std::nullopt; }

// The recording stays as it was: the relay itself posts nothing as it ends.
void unplug() {}

std::vector<std::string> names() {
  std::vector<std::string> names;
  for (const BackendReport& report : recorder().settings.examination) names.push_back(report.name);
  return names;
}
// The name is only noted, not checked against names.
void useOnly(std::string_view name) { recorder().onlyBackend = name; }
Examination examine() { return recorder().settings.examination; }

}  // namespace backend

}  // namespace input_relay
