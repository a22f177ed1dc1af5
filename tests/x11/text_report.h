// What the tests' text windows print: "ready" once they can take keys, and for each Escape key
// "text HEX", the UTF-8 bytes of what they hold, in hexadecimal, after which they are emptied.
#ifndef INPUT_RELAY_TESTS_X11_TEXT_REPORT_H_
#define INPUT_RELAY_TESTS_X11_TEXT_REPORT_H_

#include <cstdio>
#include <string_view>

namespace input_relay {

inline void reportReady() {
  std::puts("ready");
  std::fflush(stdout);
}

inline void reportText(std::string_view utf8) {
  std::fputs("text ", stdout);
  for (char byte : utf8) std::printf("%02x", static_cast<unsigned char>(byte));
  std::putchar('\n');
  std::fflush(stdout);
}

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_X11_TEXT_REPORT_H_
