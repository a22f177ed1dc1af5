#include "synth/post.h"

OperationResult post(CGEventRef event, CGEventFlags flags) {
  if (event == nullptr) return OperationResult::failure(kCouldNotMakeEvent);
  CGEventSetFlags(event, flags);
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(event);
  return OperationResult::success();
}
