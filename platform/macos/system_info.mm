// On macOS, built into the relay: the two system settings it reads through Objective-C class
// properties, handed on as plain C++ values. Nothing else belongs here: whatever decides anything
// stays in code that builds and is tested on every system.
#include "platform/event_services.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

namespace input_relay {

namespace platform {

// The relay runs no run loop that would drain a pool, so each read brings its own.

double doubleClickInterval() {
  @autoreleasepool {
    return [NSEvent doubleClickInterval];
  }
}

double systemUptime() {
  @autoreleasepool {
    return [[NSProcessInfo processInfo] systemUptime];
  }
}

// Each event reaches the system as it is posted.
void flushEvents() {}

// Quartz events carry their text themselves.
std::optional<char32_t> prepareText(std::span<const uint16_t> /*units*/) { return std::nullopt; }

// The window server stops a held key's repeat by itself; what the relay holds stays held.
void unplug() {}

}  // namespace platform

}  // namespace input_relay
