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
  setenv("WAYLAND_DISPLAY", "input-relay-no-such-compositor", 1);
  EXPECT_EQ(moveAndLook(*server), std::make_pair(321, 123));
}

TEST(BackendChoice, ACompositorWithBothProtocolsIsChosenOverAnXServer) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_WAYLAND",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  std::unique_ptr<SwayServer> sway = SwayServer::start();
  ASSERT_NE(sway, nullptr);
  EXPECT_EQ(moveAndLook(*x11), std::make_pair(5, 5));
}

}  // namespace

}  // namespace input_relay
