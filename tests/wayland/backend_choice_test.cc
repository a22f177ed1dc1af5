// Which input system the relay chooses at start-up when both an X server and a Wayland compositor
// could be at hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/wayland/wayland_harness.h"
#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

using wayland_test::missingPrograms;
using wayland_test::WlrootsServer;

// Both servers, or the reason why not: a failure where CI asks for them, else a skip.
#define REQUIRE_BOTH_SERVERS()                                                    \
  do {                                                                            \
    bool required = std::getenv("INPUT_RELAY_REQUIRE_WAYLAND") != nullptr &&      \
                    std::getenv("INPUT_RELAY_REQUIRE_XVFB") != nullptr;           \
    if (!xvfbInstalled() || !missingPrograms().empty()) {                         \
      if (required) FAIL() << "Xvfb or sway not installed, yet CI asks for both"; \
      GTEST_SKIP() << "Xvfb or sway not installed";                               \
    }                                                                             \
  } while (false)

// A move to (321, 123) and the X server's pointer afterwards.
std::pair<int, int> moveAndLook(Process& relay, XConnection& x) {
  relay.write("M 321 123\n");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
  return x.pointer();
}

TEST(BackendChoice, AnXServerIsChosenWhenNoCompositorAnswers) {
  REQUIRE_BOTH_SERVERS();
  std::unique_ptr<XvfbServer> server = XvfbServer::start();
  ASSERT_NE(server, nullptr);
  XConnection x(server->display());
  ASSERT_TRUE(x.open());
  setenv("DISPLAY", server->display().c_str(), 1);
  setenv("WAYLAND_DISPLAY", "input-relay-no-such-compositor", 1);
  Process relay({RELAY_BINARY});
  ASSERT_EQ(relay.readLine(), "ready");
  EXPECT_EQ(moveAndLook(relay, x), std::make_pair(321, 123));
  x.close();
}

TEST(BackendChoice, ACompositorWithBothProtocolsIsChosenOverAnXServer) {
  REQUIRE_BOTH_SERVERS();
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  XConnection x(x11->display());
  ASSERT_TRUE(x.open());
  x.warpPointer(5, 5);
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  setenv("DISPLAY", x11->display().c_str(), 1);
  Process relay({RELAY_BINARY});
  ASSERT_EQ(relay.readLine(), "ready");
  EXPECT_EQ(moveAndLook(relay, x), std::make_pair(5, 5));
  x.close();
}

}  // namespace

}  // namespace input_relay
