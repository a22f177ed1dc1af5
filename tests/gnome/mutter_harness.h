// For the tests against GNOME's compositor: mutter, headless, with two virtual monitors, on a
// session bus of its own (dbus-daemon) with the PipeWire daemon that its screen casts need, all
// in a runtime directory of the tests' own. Programs run with pipes, and wev reports the events,
// through the Wayland tests' harness.
#ifndef INPUT_RELAY_TESTS_GNOME_MUTTER_HARNESS_H_
#define INPUT_RELAY_TESTS_GNOME_MUTTER_HARNESS_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/wev.h"

namespace input_relay::gnome_test {

// The programs the tests need and are missing, by name.
std::vector<std::string> missingPrograms();

// A monitor of the tests' layout, in global coordinates.
struct MonitorBox {
  const char* connector;
  int x;
  int y;
  int width;
  int height;
};

// The layout the server is given: the first monitor, Meta-0, right of the second and lower, so
// that no monitor but the second starts at (0, 0) and a move that misses a monitor's offset shows.
inline constexpr MonitorBox kFirstMonitor{"Meta-0", 800, 100, 1024, 768};
inline constexpr MonitorBox kSecondMonitor{"Meta-1", 0, 0, 800, 600};

enum class KeyboardLayout { us, german };

class MutterServer {
 public:
  // None when any of the three could not be started.
  static std::unique_ptr<MutterServer> start(KeyboardLayout layout);
  ~MutterServer();
  MutterServer(const MutterServer&) = delete;
  MutterServer& operator=(const MutterServer&) = delete;

  const std::string& directory() const { return directory_; }
  const std::string& busAddress() const { return busAddress_; }
  // Points this process's XDG_RUNTIME_DIR, WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS at the
  // server, for its children.
  void reachFromHere() const;
  // Whether mutter's remote-desktop sessions install keymaps (SetKeymap), as the sessions there
  // show: one must be open, such as the relay's.
  bool offersKeymaps() const;
  // Lays the monitors out as given, the first the primary one; those not given are switched off.
  bool arrangeMonitors(const std::vector<MonitorBox>& monitors);

 private:
  MutterServer() = default;
  bool startBus();
  bool startMutter(KeyboardLayout layout);

  std::string directory_;
  std::string busAddress_;
  std::vector<pid_t> pids_;  // in the order they were started
};

// A session bus of its own with nothing on it, for a relay that must find no mutter.
// The keymap that the seat's keyboard hands a client of the server reached from here, in xkb's text
// format; empty when there is none.
std::string seatKeymap();

// Makes `layout` (a US keyboard's model and rules) the desktop's keymap through a remote-desktop
// session of the test's own, as another input source of the user's would; false when mutter
// refused it. Mutter keeps the keymap after the session.
bool switchDesktopKeymap(const std::string& layout);

class BareBus {
 public:
  static std::unique_ptr<BareBus> start();
  ~BareBus();
  BareBus(const BareBus&) = delete;
  BareBus& operator=(const BareBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  BareBus() = default;
  std::string directory_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace input_relay::gnome_test

#endif  // INPUT_RELAY_TESTS_GNOME_MUTTER_HARNESS_H_
