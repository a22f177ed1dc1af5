#include "synth/post.h"

namespace input_relay {

OperationResult post(CGEventRef event, CGEventFlags flags) {
  if (event == nullptr) return OperationResult::failure(kCouldNotMakeEvent);
  CGEventSetFlags(event, flags);
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(event);
  if (platform::postRefused()) return OperationResult::failure(kNotTrusted);
  return OperationResult::success();
}

}  // namespace input_relay
