// For the tests against a real X server: an Xvfb server on a free display, programs run with pipes
// on their standard input and output, and the lines the test client prints.
#ifndef INPUT_RELAY_TESTS_X11_HARNESS_H_
#define INPUT_RELAY_TESTS_X11_HARNESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/process_helpers.h"

// Xlib's display, without its header in every test.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace input_relay {

// A program started with pipes on its standard input and output; its standard error is the
// test's. It is ended (SIGTERM) and reaped when the object goes.
class Child {
 public:
  explicit Child(std::vector<std::string> argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0; }
  // Sends it `signal`.
  void signal(int signal);
  void write(std::string_view text);
  void closeInput();
  // The next line of its standard output without the line feed; none at the end of its output or
  // when no line comes within the wait limit.
  std::optional<std::string> readLine();
  // Reads its output to the end and reaps it: its remaining output and its exit status (128 + the
  // signal when a signal ended it; -1 when the wait limit passed).
  std::pair<std::string, int> finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

// Whether an Xvfb program is on the PATH.
bool xvfbInstalled();

// An Xvfb server of 1024 x 768 pixels on the first free display from :90 up, reachable only on
// this machine; it answers once this object exists, and is ended with it.
class XvfbServer {
 public:
  // Extra arguments, e.g. to disable an extension. None when no server could be started.
  static std::unique_ptr<XvfbServer> start(const std::vector<std::string>& arguments = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }
  // Ends the server now.
  void stop();
  // SIGSTOP freezes the server, SIGCONT thaws it.
  void signal(int number) const;

 private:
  XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

// The test's own connection to a server, for what it asks the server directly. (Xlib's macros stay
// out of the tests, where they would clash with GoogleTest's names.)
class XConnection {
 public:
  explicit XConnection(const std::string& display);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool open() const { return display_ != nullptr; }
  // Let go before the server goes, since Xlib ends the process when its server is lost.
  void close();
  std::pair<int, int> pointer();
  // Whether a window of some client is under the pointer (without a window manager, the one that
  // gets the keys).
  bool pointerOverWindow();
  // Whether a client owns the selection of that name (a window manager owns WM_S0).
  bool selectionOwned(const std::string& name);
  // Maps a small window that declines the keyboard focus, and waits until the server has mapped
  // it (with a window manager, once the manager has let it); false when that takes longer than the
  // wait limit.
  bool mapWindow();
  // Moves the pointer as a person would, and returns once the server has done it.
  void warpPointer(int x, int y);
  // Every keysym of every keycode.
  std::vector<uint64_t> keymap();
  // The keycodes that are down, and the pointer buttons (a mask, Button1Mask and up).
  std::vector<int> keysDown();
  unsigned buttonsDown();
  // The keyboard's group in force, from 0.
  int group();
  // Locks the modifiers of `mask` (Caps Lock: 1 << 1) or unlocks them, as their keys would, and
  // returns once the server has done it.
  void lockModifiers(unsigned mask, bool locked);

 private:
  _XDisplay* display_;
};

// The keysym of that name, 0 for none.
uint64_t keysymNamed(const std::string& name);

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

// One line of the test client: its kind ("motion", "buttonpress", "keypress", "mapping", ...) and
// its name=value fields.
struct ClientEvent {
  std::string kind;
  std::map<std::string, std::string> fields;

  static ClientEvent parse(std::string_view line);
  // A numeric field, decimal or 0x-prefixed hexadecimal; -1 when absent.
  int64_t number(const std::string& name) const;
  // The text field with its \xNN escapes undone.
  std::string text() const;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_X11_HARNESS_H_
