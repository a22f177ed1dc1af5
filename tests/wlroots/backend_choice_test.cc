// Which input system the relay chooses at start-up when both an X server and a Wayland compositor
// could be at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/wev.h"
#include "tests/wlroots/wayland_harness.h"
#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

using wayland_test::missingPrograms;
using wayland_test::WlrootsServer;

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
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  EXPECT_EQ(moveAndLook(*x11), std::make_pair(5, 5));
}

// --backend x11 with sway named too: the X server's pointer moves, and nothing reaches sway, where
// wev sees the motion of a relay of the start-up choice and none to where the X pointer went.
// (That relay starts first: sway's seat has a keyboard, and wev the focus, only once a virtual
// keyboard exists.)
TEST(BackendChoice, TheNamedBackendIsUsedThoughAnotherComesFirst) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_WAYLAND",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  setenv("DISPLAY", x11->display().c_str(), 1);
  Process onSway({RELAY_BINARY});
  ASSERT_EQ(onSway.readLine(), "ready");
  Wev wev;
  ASSERT_TRUE(wev.until("wl_keyboard", "enter")) << "wev got no keyboard focus";
  EXPECT_EQ(moveAndLook(*x11, {"--backend", "x11"}), std::make_pair(321, 123));
  onSway.write("M 600 400\n");
  EXPECT_EQ(onSway.finish(), std::make_pair(std::string(), 0));
  // The compositor may move the pointer over the window as it places it (Wayfire does); the
  // relay's motion comes after.
  std::vector<double> xs;
  while (std::optional<WevEvent> event = wev.next()) {
    if (event->interface != "wl_pointer" || event->name != "motion") continue;
    xs.push_back(event->number("x, y").value_or(-1));
    if (xs.back() == 600) break;
  }
  EXPECT_EQ(std::count(xs.begin(), xs.end(), 321), 0);
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(xs.back(), 600);
}

// --check tells the start-up choice, or the one backend named, and whether it takes input.
TEST(BackendChoice, CheckTellsTheBackendOfTheChoiceOrTheOneNamed) {
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_WAYLAND",
                   "INPUT_RELAY_REQUIRE_XVFB");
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
        "Text: every character; Chromium and Electron applications", "U+1F600 as U+F600",
        "kde: not tried: wlroots comes first", "x11: not tried"},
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
  REQUIRE_PROGRAMS(withXvfb(missingPrograms()), "INPUT_RELAY_REQUIRE_WAYLAND",
                   "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> x11 = XvfbServer::start();
  ASSERT_NE(x11, nullptr);
  std::unique_ptr<WlrootsServer> sway = WlrootsServer::start();
  ASSERT_NE(sway, nullptr);
  EXPECT_EQ(moveAndLook(*x11, {"--backend", "kde"}, {"ready", "err not-trusted"}),
            std::make_pair(5, 5));
}

}  // namespace

}  // namespace input_relay
