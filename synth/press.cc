#include <cmath>
#include <limits>
#include <string>

#include "platform/event_services.h"
#include "synth/button_table.h"
#include "synth/operations.h"
#include "synth/post.h"

namespace input_relay {

namespace {

constexpr double kClickDistance = 4.0;

// Written as "within" tests so that any NaN among the values fails them and starts a new chain.
bool continuesChain(const LastPress& last, Button button, double now, DisplayPoint position,
                    double interval) {
  return last.button == button && now - last.at <= interval &&
         std::fabs(last.point.x - position.x) <= kClickDistance &&
         std::fabs(last.point.y - position.y) <= kClickDistance;
}

int64_t nextCount(int64_t count) {
  return count == std::numeric_limits<int64_t>::max() ? count : count + 1;
}

}  // namespace

OperationResult press(InputState& state, Direction direction, std::string_view button) {
  const ButtonSpec* match = nullptr;
  for (const ButtonSpec& row : kButtonTable) {
    if (row.name == button) match = &row;
  }
  if (match == nullptr) {
    // Built in place: the token may be most of a 64 MiB line.
    std::string error = "unknown button ";
    error += button;
    return OperationResult::failure(std::move(error));
  }

  int64_t count = 1;
  CGEventType type = match->upType;
  if (direction == Direction::down) {
    double now = platform::systemUptime();
    if (state.lastPress && continuesChain(*state.lastPress, match->button, now, state.position,
                                          state.doubleClickInterval)) {
      count = nextCount(state.lastPress->count);
    }
    state.lastPress = LastPress{match->button, now, state.position, count};
    state.heldButtons.insert(match->button);
    type = match->downType;
  } else {
    if (state.lastPress && state.lastPress->button == match->button) count = state.lastPress->count;
    state.heldButtons.erase(match->button);
  }

  CGEventRef event = CGEventCreateMouseEvent(
      state.source, type, CGPoint{state.position.x, state.position.y}, match->mouseButton);
  if (event != nullptr) CGEventSetIntegerValueField(event, kCGMouseEventClickState, count);
  return post(event, state.modifiers);
}

}  // namespace input_relay
