// Whole wheel steps out of the pixels the relay's wheel scrolls, for the Linux backends whose
// systems count wheel steps: one step is 100 pixels, and what is left over waits for the next
// scroll on the same axis.
#ifndef INPUT_RELAY_PLATFORM_LINUX_WHEEL_STEPS_H_
#define INPUT_RELAY_PLATFORM_LINUX_WHEEL_STEPS_H_

#include <cstdint>

namespace input_relay {

inline constexpr int64_t kPixelsPerWheelStep = 100;

enum class WheelAxis : uint8_t { vertical, horizontal };

// One axis's count.
class StepCounter {
 public:
  int32_t add(int64_t pixels) {
    pending_ += pixels;
    int64_t steps = pending_ / kPixelsPerWheelStep;
    pending_ -= steps * kPixelsPerWheelStep;
    return static_cast<int32_t>(steps);
  }

 private:
  int64_t pending_ = 0;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_WHEEL_STEPS_H_
