// Which input system the relay chooses at start-up when both an X server and a Wayland compositor
// could be at hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/wayland/wayland_harness.h"
#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

using wayland_test::missingPrograms;
using wayland_test::SwayServer;

TEST(BackendChoice, AnXServerIsChosenWhenNoCompositorAnswers) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_WAYLAND",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> server = XvfbServer::start();
  ASSERT_NE(server, nullptr);
  XConnection x(server->display());
  ASSERT_TRUE(x.open());
  setenv("WAYLAND_DISPLAY", "input-relay-no-such-compositor", 1);
  EXPECT_EQ(moveAndLook(*server, x), std::make_pair(321, 123));
  x.close();
}

TEST(BackendChoice, ACompositorWithBothProtocolsIsChosenOverAnXServer) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_WAYLAND",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  XConnection x(x11->display());
  ASSERT_TRUE(x.open());
  x.warpPointer(5, 5);
  std::unique_ptr<SwayServer> sway = SwayServer::start();
  ASSERT_NE(sway, nullptr);
  EXPECT_EQ(moveAndLook(*x11, x), std::make_pair(5, 5));
  x.close();
}

}  // namespace

}  // namespace input_relay
