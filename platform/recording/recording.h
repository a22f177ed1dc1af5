// The recording backend: answers start-up as it is told and keeps or forwards every posted event.
// Tests drive it in-process; the trace tool drives it from its options.
#ifndef INPUT_RELAY_PLATFORM_RECORDING_RECORDING_H_
#define INPUT_RELAY_PLATFORM_RECORDING_RECORDING_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/own/linked_backend.h"

namespace input_relay {

namespace recording {

struct Settings {
  bool trusted = true;
  bool sourceAvailable = true;
  std::optional<CGPoint> pointer = CGPoint{0, 0};  // none: the start-up empty event is not made
  double doubleClickInterval = 0.5;
  std::vector<double> uptimes;  // successive readings, the last repeating; empty: the real clock
  std::set<uint64_t> failingCreations;   // 1-based numbers of the input events' creating calls
  std::set<uint64_t> refusedDeliveries;  // 1-based numbers of the posted events the system refuses
  std::set<char32_t> untypable;          // characters the system cannot type
  // What examineBackends finds; the names of its backends are those --backend takes.
  Examination examination = {{"recording", BackendReport::Finding::used}};
};

using Sink = std::function<void(const EmulatedEvent&)>;

// Starts afresh: new settings, the creation count back at zero, nothing recorded. Without a sink
// the posted events are kept for `posted`.
void configure(Settings settings, Sink sink = nullptr);

const std::vector<EmulatedEvent>& posted();

// The backend that useOnlyBackend named last; empty when none was named since configure.
const std::string& onlyBackend();

}  // namespace recording

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_RECORDING_RECORDING_H_
