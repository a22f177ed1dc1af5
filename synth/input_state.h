// The state the relay keeps between commands, and the outcome of every command.
#ifndef INPUT_RELAY_SYNTH_INPUT_STATE_H_
#define INPUT_RELAY_SYNTH_INPUT_STATE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/event_services.h"

namespace input_relay {

// Success carries nothing; a failure carries one error text, without the "err " that only the
// command loop adds.
struct [[nodiscard]] OperationResult {
  std::optional<std::string> error;

  static OperationResult success() { return {}; }
  static OperationResult failure(std::string text) { return {std::move(text)}; }
  bool ok() const { return !error.has_value(); }
};

enum class Direction { down, up };

// The three mouse buttons, in the order in which a drag chooses among held ones.
enum class Button : uint8_t { left, right, middle };

// A point in global display coordinates, handed to the event services unchanged.
struct DisplayPoint {
  double x = 0;
  double y = 0;
  bool operator==(const DisplayPoint&) const = default;
};

class ButtonSet {
 public:
  bool contains(Button button) const { return (bits_ & bit(button)) != 0; }
  void insert(Button button) { bits_ |= bit(button); }
  void erase(Button button) { bits_ &= static_cast<uint8_t>(~bit(button)); }
  bool empty() const { return bits_ == 0; }
  bool operator==(const ButtonSet&) const = default;

 private:
  static uint8_t bit(Button button) { return static_cast<uint8_t>(1U << static_cast<int>(button)); }
  uint8_t bits_ = 0;
};

struct LastPress {
  Button button;
  double at;           // system uptime at the down, seconds
  DisplayPoint point;  // where the pointer was at the down
  int64_t count;       // the click count that down was given
  bool operator==(const LastPress&) const = default;
};

struct InputState {
  CGEventSourceRef source = nullptr;  // may stay null; events are then made without a source
  DisplayPoint position;
  ButtonSet heldButtons;
  CGEventFlags modifiers = 0;  // only ever the shift, control, option and command bits
  std::optional<LastPress> lastPress;
  double doubleClickInterval = 0;
  bool operator==(const InputState&) const = default;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_SYNTH_INPUT_STATE_H_
