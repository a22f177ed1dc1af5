// For the tests against a real compositor that offers the wlroots virtual pointer and keyboard:
// sway, labwc, Wayfire, phoc, cage or Mir, headless, started as an unprivileged user with a
// runtime directory of its own.
#ifndef INPUT_RELAY_TESTS_WAYLAND_HARNESS_H_
#define INPUT_RELAY_TESTS_WAYLAND_HARNESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/process_helpers.h"
#include "tests/wev.h"
#include "tests/x11/x11_harness.h"

namespace input_relay::wayland_test {

enum class Compositor : uint8_t { sway, labwc, wayfire, phoc, cage, mir, weston };

// What the compositor is started to offer: the two protocols (Mir only when told), or what it
// offers as installed; Weston, which offers neither, with a seat or without one.
enum class Offer : uint8_t { virtualDevices, asInstalled, noSeat };

// The compositor the tests drive: sway, or the one that INPUT_RELAY_WAYLAND_COMPOSITOR names
// ("labwc", "wayfire", "phoc", "cage", "mir").
Compositor compositorUnderTest();
const char* nameOf(Compositor compositor);

// The programs the tests need and are missing, by name.
std::vector<std::string> missingPrograms();

// The compositor under test with the headless backend (Mir: its virtual display), one output of
// 1024 x 768 at the origin, a configuration of the tests' own that makes every window fill the
// output without a border, started as the user nobody when the tests run as root (sway refuses
// root). It answers once this object exists, and is ended with it.
class WlrootsServer {
 public:
  static std::unique_ptr<WlrootsServer> start(Compositor compositor = compositorUnderTest(),
                                              Offer offer = Offer::virtualDevices);
  ~WlrootsServer();
  WlrootsServer(const WlrootsServer&) = delete;
  WlrootsServer& operator=(const WlrootsServer&) = delete;

  const std::string& runtimeDir() const { return runtimeDir_; }
  const std::string& socket() const { return socket_; }
  // Points this process's XDG_RUNTIME_DIR and WAYLAND_DISPLAY at the server, for its children.
  void reachFromHere() const;
  Compositor compositor() const { return compositor_; }
  // Runs one sway command through swaymsg; whether sway carried it out (never on labwc).
  bool command(const std::string& text) const;
  // SIGSTOP freezes the server, SIGCONT thaws it, SIGKILL ends it.
  void signal(int number) const;

 private:
  WlrootsServer() = default;
  Compositor compositor_ = Compositor::sway;
  pid_t pid_ = -1;
  // The X server that Mir's output is a window of; ended after the compositor.
  std::unique_ptr<XvfbServer> host_;
  std::string runtimeDir_;
  std::string socket_;
};

inline constexpr int kOutputWidth = 1024;
inline constexpr int kOutputHeight = 768;

}  // namespace input_relay::wayland_test

#endif  // INPUT_RELAY_TESTS_WAYLAND_HARNESS_H_
