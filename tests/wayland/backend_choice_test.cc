// Which input system the relay chooses at start-up when both an X server and a Wayland compositor
// could be at hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/wayland/wayland_harness.h"
#include "tests/wev.h"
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

// --backend x11 with sway named too: the X server's pointer moves, and nothing reaches sway, where
// the first motion wev sees is that of a relay of the start-up choice. (That relay starts
// first: sway's seat has a keyboard, and wev the focus, only once a virtual keyboard exists.)
TEST(BackendChoice, TheNamedBackendIsUsedThoughAnotherComesFirst) {
  REQUIRE_BOTH_SERVERS();
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  XConnection x(x11->display());
  ASSERT_TRUE(x.open());
  x.warpPointer(5, 5);
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  setenv("DISPLAY", x11->display().c_str(), 1);
  Process onSway({RELAY_BINARY});
  ASSERT_EQ(onSway.readLine(), "ready");
  Wev wev;
  ASSERT_TRUE(wev.until("wl_keyboard", "enter")) << "wev got no keyboard focus";
  Process onX({RELAY_BINARY, "--backend", "x11"});
  ASSERT_EQ(onX.readLine(), "ready");
  EXPECT_EQ(moveAndLook(onX, x), std::make_pair(321, 123));
  onSway.write("M 600 400\n");
  EXPECT_EQ(onSway.finish(), std::make_pair(std::string(), 0));
  // The pointer enters wev's window as it appears; only motion comes from a relay.
  std::optional<double> firstX;
  while (std::optional<WevEvent> event = wev.next()) {
    if (event->interface == "wl_pointer" && event->name == "motion") {
      firstX = event->number("x, y");
      break;
    }
  }
  EXPECT_EQ(firstX, 600);
  x.close();
}

// --check tells the start-up choice, or the one backend named, and whether it takes input.
TEST(BackendChoice, CheckTellsTheBackendOfTheChoiceOrTheOneNamed) {
  REQUIRE_BOTH_SERVERS();
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  setenv("DISPLAY", x11->display().c_str(), 1);
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::vector<std::string> expected;
    std::string absent;
  };
  const Case cases[] = {
      {{RELAY_BINARY, "--check"},
       0,
       {"wlroots: used: posts to the Wayland compositor at WAYLAND_DISPLAY=" + sway->socket(),
        "Text: every character.", "kde: not tried: wlroots comes first", "x11: not tried"},
       "passed over"},
      {{RELAY_BINARY, "--check", "--backend", "x11"},
       0,
       {"x11: used: posts to the X server"},
       "wlroots"},
      {{RELAY_BINARY, "--backend", "kde", "--check"},
       1,
       {"kde: passed over: the compositor offers no fake input: it is not KDE Plasma's KWin.",
        "Input reaches no desktop"},
       "x11"},
  };
  for (const Case& test : cases) {
    Process relay(test.argv);
    auto [out, status] = relay.finish();
    EXPECT_EQ(status, test.status) << out;
    for (const std::string& part : test.expected) {
      EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
    }
    EXPECT_EQ(out.find(test.absent), std::string::npos) << out;
  }
}

// A backend named that cannot be reached is no reason to try another: the relay reaches nothing.
TEST(BackendChoice, ANamedBackendThatCannotBeReachedLeavesTheRelayUntrusted) {
  REQUIRE_BOTH_SERVERS();
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  XConnection x(x11->display());
  ASSERT_TRUE(x.open());
  x.warpPointer(5, 5);
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  setenv("DISPLAY", x11->display().c_str(), 1);
  Process relay({RELAY_BINARY, "--backend", "kde"});
  ASSERT_EQ(relay.readLine(), "ready");
  EXPECT_EQ(relay.readLine(), "err not-trusted");
  EXPECT_EQ(moveAndLook(relay, x), std::make_pair(5, 5));
  x.close();
}

}  // namespace

}  // namespace input_relay
