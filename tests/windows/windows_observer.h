// A Win32 window that covers the virtual screen, holds the keyboard focus, and writes down every
// input message it receives as one line of text, so that tests can compare what arrived with the
// commands they sent. It runs its message loop on a thread of its own.
#ifndef INPUT_RELAY_TESTS_WINDOWS_OBSERVER_H_
#define INPUT_RELAY_TESTS_WINDOWS_OBSERVER_H_

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace input_relay {

// The lines, one per message:
//   move X Y MODS                  WM_MOUSEMOVE, screen coordinates
//   down|up|double l|r|m X Y MODS  button messages (double: the second press of a double click)
//   wheel|hwheel DELTA MODS        WM_MOUSEWHEEL, WM_MOUSEHWHEEL
//   key down|up VK SCAN EXT MODS   WM_(SYS)KEYDOWN, WM_(SYS)KEYUP; VK and SCAN in hexadecimal
//   char UNIT                      WM_(SYS)CHAR: one UTF-16 unit, in hexadecimal
// MODS is the modifier keys down as the message was made: S(hift), C(ontrol), A(lt), W(indows),
// or - for none.
class Observer {
 public:
  Observer();
  ~Observer();
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  // Whether the window was made and holds the foreground and the focus.
  bool ready() const { return ready_; }

  // The lines from `from` on, once `done` says they are complete or `timeout` has passed.
  std::vector<std::string> linesWhen(size_t from,
                                     const std::function<bool(std::span<const std::string>)>& done,
                                     std::chrono::milliseconds timeout);
  size_t count();

  void note(std::string line);

 private:
  void run();

  std::thread thread_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  bool ready_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::vector<std::string> lines_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_WINDOWS_OBSERVER_H_
