// Which input system the relay chooses at start-up between mutter's remote desktop on the session
// bus and an X server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/gnome/mutter_harness.h"
#include "tests/x11/x11_harness.h"

namespace input_relay::gnome_test {

namespace {

TEST(GnomeChoice, MutterOnTheSessionBusIsChosenOverAnXServer) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_GNOME",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  std::unique_ptr<MutterServer> mutter = MutterServer::start(KeyboardLayout::us);
  ASSERT_NE(mutter, nullptr);
  EXPECT_EQ(moveAndLook(*x11), std::make_pair(5, 5));
}

TEST(GnomeChoice, AnXServerIsChosenWhenTheSessionBusHasNoMutter) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_GNOME",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  std::unique_ptr<BareBus> bus = BareBus::start();
  ASSERT_NE(bus, nullptr);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  EXPECT_EQ(moveAndLook(*x11), std::make_pair(321, 123));
}

// --check finds mutter, or tells that the session bus has none and finds the X server instead.
TEST(GnomeChoice, CheckTellsWhetherMutterIsOnTheSessionBus) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_GNOME",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  {
    std::unique_ptr<MutterServer> mutter = MutterServer::start(KeyboardLayout::german);
    ASSERT_NE(mutter, nullptr);
    setenv("DISPLAY", x11->display().c_str(), 1);
    // Mutter that installs the relay's keymaps types every character; before, the layout's alone.
    // A relay's session tells which it is.
    Process relay({RELAY_BINARY});
    ASSERT_EQ(relay.readLine(), "ready");
    const char* reach =
        mutter->offersKeymaps() ? "Text: every character" : "Text: the characters of the";
    relay.finish();
    auto [out, status] = Process({RELAY_BINARY, "--check"}).finish();
    EXPECT_EQ(status, 0) << out;
    for (const char* part :
         {"wlroots: passed over: the compositor offers no zwlr_virtual_pointer_manager_v1",
          "kde: passed over: the compositor offers no fake input", "gnome: used: posts to mutter",
          reach, "x11: not tried"}) {
      EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
    }
  }
  std::unique_ptr<BareBus> bus = BareBus::start();
  ASSERT_NE(bus, nullptr);
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", x11->display().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  auto [out, status] = Process({RELAY_BINARY, "--check"}).finish();
  EXPECT_EQ(status, 0) << out;
  for (const char* part :
       {"gnome: passed over: no mutter on the session bus", "x11: used: posts to the X server"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
  }
}

}  // namespace

}  // namespace input_relay::gnome_test
