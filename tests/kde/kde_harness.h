// For the tests against KWin: a headless KWin in a scratch directory of its own (runtime, data,
// configuration and cache directories), which authorises the relay through a desktop file as an
// installed relay is authorised; and a terminal on it whose shell copies what is typed into a
// file. Programs with pipes and wev come from the Wayland tests' harness.
#ifndef INPUT_RELAY_TESTS_KDE_KDE_HARNESS_H_
#define INPUT_RELAY_TESTS_KDE_KDE_HARNESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/wev.h"

namespace input_relay::kde_test {

// The programs the tests need and are missing, by name.
std::vector<std::string> missingPrograms();

// The tool that rebuilds the application database KWin reads: kbuildsycoca6 for KWin 6 (KDE
// Frameworks 6), kbuildsycoca5 for KWin 5; empty when neither is installed.
std::string applicationDatabaseTool();

// Who tells KWin that the relay may use the fake input: a desktop file of the test's naming the
// relay of the build; the desktop file of a `cmake --install` into the server's directory, which
// names the relay installed there (KwinServer::installedRelay); or nobody.
enum class Authorisation : uint8_t { relay, install, none };

struct KwinOptions {
  // KWin's keyboard layout (kxkbrc), its default (us) when empty.
  std::string layout;
  // Whether a desktop file names the relay (RELAY_BINARY) as a user of the fake input.
  Authorisation authorisation = Authorisation::relay;
};

// KWin's virtual backend with two outputs of 1024 x 768 side by side, and a window rule that puts
// every window on the second, filling it without a border: a point of a window is its global
// position less (1024, 0).
class KwinServer {
 public:
  static std::unique_ptr<KwinServer> start(const KwinOptions& options);
  ~KwinServer();
  KwinServer(const KwinServer&) = delete;
  KwinServer& operator=(const KwinServer&) = delete;

  const std::string& directory() const { return directory_; }
  // The relay installed with Authorisation::install.
  std::string installedRelay() const { return directory_ + "/prefix/bin/input-relay"; }
  // Points this process's XDG directories and WAYLAND_DISPLAY at the server, for its children.
  void reachFromHere() const;

 private:
  KwinServer() = default;
  pid_t pid_ = -1;
  std::string directory_;
  std::string socket_;
};

// The version of the fake input that the server reached from here offers (0 for none). The tests'
// own program is authorised for it as the relay is, so that they can tell what to expect: KWin
// types keysyms itself from version 6 on.
uint32_t offeredFakeInputVersion();
inline constexpr uint32_t kFakeInputKeysyms = 6;

inline constexpr double kWindowX = 1024;
inline constexpr double kWindowY = 0;

// weston-terminal running a shell that copies what is typed into a file: no echo, each byte as it
// comes, a Return as a line feed.
class Terminal {
 public:
  explicit Terminal(const std::string& directory);
  // Whether its shell runs.
  bool started() const;
  // What has arrived once `size` bytes have, or `wait` has passed.
  std::string typed(size_t size, std::chrono::milliseconds wait = kWaitLimit) const;

 private:
  std::string output_;
  std::unique_ptr<Process> terminal_;
};

}  // namespace input_relay::kde_test

#endif  // INPUT_RELAY_TESTS_KDE_KDE_HARNESS_H_
