// For the tests against a real X server: an Xvfb server on a free display, the test's own
// connection to it, and the lines the test client prints. Programs are run with the shared
// `Process` (tests/process_helpers.h).
#ifndef INPUT_RELAY_TESTS_X11_HARNESS_H_
#define INPUT_RELAY_TESTS_X11_HARNESS_H_

#include <gtest/gtest.h>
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

// Whether an Xvfb program is on the PATH.
bool xvfbInstalled();
// `missing` (programs not installed), and Xvfb when it is not installed either.
std::vector<std::string> withXvfb(std::vector<std::string> missing);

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
  // Grabs the key on the root window with any modifiers, as a program's shortcut would.
  void grabKey(int keycode);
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

// For the tests of the relay's start-up choice: puts the pointer of `server` at (5, 5), starts a
// relay with `options` and DISPLAY at `server`, expects the lines of `greeting` from it, has it
// move the pointer to (321, 123) and end, and returns where the pointer of `server` is then:
// (321, 123) when the relay chose that server, else (5, 5).
inline std::pair<int, int> moveAndLook(const XvfbServer& server,
                                       const std::vector<std::string>& options = {},
                                       const std::vector<std::string>& greeting = {"ready"}) {
  XConnection x(server.display());
  if (!x.open()) {
    ADD_FAILURE() << "no connection to " << server.display();
    return {-1, -1};
  }
  x.warpPointer(5, 5);
  setenv("DISPLAY", server.display().c_str(), 1);
  std::vector<std::string> argv = {RELAY_BINARY};
  argv.insert(argv.end(), options.begin(), options.end());
  Process relay(argv);
  for (const std::string& line : greeting) EXPECT_EQ(relay.readLine(), line);
  relay.write("M 321 123\n");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
  std::pair<int, int> pointer = x.pointer();
  x.close();
  return pointer;
}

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
