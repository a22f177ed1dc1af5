// macOS only: whether Secure Event Input is on (Carbon's HIToolbox), and the process that holds it
// as the window server's session dictionary names it, handed on as plain values for --check to put
// into words.
#include <Carbon/Carbon.h>

#include "platform/event_services.h"

namespace input_relay::platform {

SecureInput secureEventInput() {
  SecureInput found;
  found.on = IsSecureEventInputEnabled() != 0;
  if (CFDictionaryRef session = CGSessionCopyCurrentDictionary()) {
    const void* holder = CFDictionaryGetValue(session, CFSTR("kCGSSessionSecureInputPID"));
    if (holder != nullptr && CFGetTypeID(holder) == CFNumberGetTypeID()) {
      CFNumberGetValue(static_cast<CFNumberRef>(holder), kCFNumberSInt64Type, &found.holder);
    }
    CFRelease(session);
  }
  return found;
}

}  // namespace input_relay::platform
