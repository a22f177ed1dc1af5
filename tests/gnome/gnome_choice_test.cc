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

}  // namespace

}  // namespace input_relay::gnome_test
