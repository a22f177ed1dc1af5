#include <cmath>

#include "synth/operations.h"
#include "synth/post.h"

namespace input_relay {

namespace {

constexpr double kWheelDivisor = 1.2;  // the wire's 120 is 100 pixels

// std::round rounds halves away from zero, the rounding the wire's values are meant with.
double scaled(int64_t value) { return std::round(static_cast<double>(value) / kWheelDivisor); }

bool fitsWheel(double pixels) { return pixels >= -2147483648.0 && pixels <= 2147483647.0; }

}  // namespace

OperationResult wheel(InputState& state, int64_t first, int64_t second) {
  // The second axis scrolls the other way round. It is negated as a double, after scaling (the
  // scaling is symmetric about zero), so that no integer negation can overflow.
  double firstWheel = scaled(first);
  double secondWheel = -scaled(second);
  // Such a scroll is not what any caller meant; clamping it would scroll billions of pixels.
  if (!fitsWheel(firstWheel) || !fitsWheel(secondWheel))
    return OperationResult::failure("bad wheel");
  CGEventRef event = CGEventCreateScrollWheelEvent2(state.source, kCGScrollEventUnitPixel, 2,
                                                    static_cast<int32_t>(firstWheel),
                                                    static_cast<int32_t>(secondWheel), 0);
  return post(event, state.modifiers);
}

}  // namespace input_relay
