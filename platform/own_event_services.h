// Our declarations of the event-services subset the relay uses, for systems without Apple's
// frameworks. The names and C signatures are the public ones, so relay code that compiles against
// this header compiles against the real frameworks too. The enumerations are real enum types (not
// plain integers) for the same reason: an integer passed where the system expects an enum fails
// to compile there, so it must fail here as well.
#ifndef INPUT_RELAY_PLATFORM_OWN_EVENT_SERVICES_H_
#define INPUT_RELAY_PLATFORM_OWN_EVENT_SERVICES_H_

#include <cstdint>

namespace input_relay {
struct EmulatedEvent;
struct EmulatedEventSource;
}  // namespace input_relay

extern "C" {

using CGEventRef = input_relay::EmulatedEvent*;
using CGEventSourceRef = input_relay::EmulatedEventSource*;

using CGFloat = double;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};

using Boolean = unsigned char;
using CGKeyCode = uint16_t;
using UniChar = uint16_t;
using UniCharCount = unsigned long;  // NOLINT(google-runtime-int): the public signature

using CGEventFlags = uint64_t;
enum : CGEventFlags {
  kCGEventFlagMaskShift = 0x20000,
  kCGEventFlagMaskControl = 0x40000,
  kCGEventFlagMaskAlternate = 0x80000,
  kCGEventFlagMaskCommand = 0x100000,
};

enum CGEventSourceStateID : int32_t {
  kCGEventSourceStateHIDSystemState = 1,
};

enum CGEventType : uint32_t {
  kCGEventNull = 0,
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventRightMouseDown = 3,
  kCGEventRightMouseUp = 4,
  kCGEventMouseMoved = 5,
  kCGEventLeftMouseDragged = 6,
  kCGEventRightMouseDragged = 7,
  kCGEventKeyDown = 10,
  kCGEventKeyUp = 11,
  kCGEventFlagsChanged = 12,
  kCGEventScrollWheel = 22,
  kCGEventOtherMouseDown = 25,
  kCGEventOtherMouseUp = 26,
  kCGEventOtherMouseDragged = 27,
};

enum CGMouseButton : uint32_t {
  kCGMouseButtonLeft = 0,
  kCGMouseButtonRight = 1,
  kCGMouseButtonCenter = 2,
};

enum CGScrollEventUnit : uint32_t {
  kCGScrollEventUnitPixel = 0,
  kCGScrollEventUnitLine = 1,
};

enum CGEventField : uint32_t {
  kCGMouseEventClickState = 1,
};

enum CGEventTapLocation : uint32_t {
  kCGHIDEventTap = 0,
};

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID);
CGEventRef CGEventCreate(CGEventSourceRef source);
CGPoint CGEventGetLocation(CGEventRef event);
CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType mouseType,
                                   CGPoint mouseCursorPosition, CGMouseButton mouseButton);
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode virtualKey, bool keyDown);
CGEventRef CGEventCreateScrollWheelEvent2(CGEventSourceRef source, CGScrollEventUnit units,
                                          uint32_t wheelCount, int32_t wheel1, int32_t wheel2,
                                          int32_t wheel3);
void CGEventSetType(CGEventRef event, CGEventType type);
void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value);
void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount stringLength,
                                     const UniChar* unicodeString);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);
void CGEventPost(CGEventTapLocation tap, CGEventRef event);
void CFRelease(const void* object);
Boolean AXIsProcessTrusted(void);

// The real headers also put their old QuickDraw geometry types in the global namespace. They are
// declared here too, though nothing uses them, so that our global scope looks like Apple's: a
// global name of ours that would clash there clashes on every system.
struct Point {
  int16_t v;
  int16_t h;
};
struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

}  // extern "C"

#endif  // INPUT_RELAY_PLATFORM_OWN_EVENT_SERVICES_H_
