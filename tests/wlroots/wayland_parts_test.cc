// The parts of the wlroots backend that need no compositor: where a point goes on the wire, wheel
// steps, the keysyms of text, and the pace of requests. The keymap it uploads is built by
// linux/keymap_builder, tested in tests/linux.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cmath>
#include <vector>

#include "platform/linux/key_positions.h"
#include "platform/linux/keymap_builder.h"
#include "platform/wayland_client/pace.h"
#include "platform/wlroots/keyboard.h"
#include "platform/wlroots/pointer.h"

namespace input_relay::wlroots {

namespace {

TEST(WaylandPointer, APointGoesOnTheWireExactToTheFractionCompositorsKeep) {
  const Box layout{0, 0, 1024, 768};
  struct Case {
    double x;
    double y;
    double wireX;  // where the compositor puts it: x / x_extent of the layout's width
    double wireY;
  };
  const std::vector<Case> cases = {
      {512.5, 384.25, 512.5, 384.25},
      {0, 0, 0, 0},
      {1023.99609375, 0.5, 1023.99609375, 0.5},
      {-10, 900, 0, 768},
      {NAN, 7, 0, 7},
      {1e300, -1e300, 1024, 0},
  };
  for (const Case& c : cases) {
    AbsolutePosition wire = absolutePosition(c.x, c.y, layout);
    EXPECT_EQ(static_cast<double>(wire.x) / wire.xExtent * layout.width, c.wireX) << c.x;
    EXPECT_EQ(static_cast<double>(wire.y) / wire.yExtent * layout.height, c.wireY) << c.y;
  }
  // Outputs left of and above the origin: the wire counts from the layout's corner.
  AbsolutePosition shifted = absolutePosition(-100, 50, Box{-1024, 0, 2048, 768});
  EXPECT_EQ(static_cast<double>(shifted.x) / shifted.xExtent * 2048 - 1024, -100);
}

TEST(WaylandPointer, WheelStepsAreWholeHundredsOfPixelsWithTheRestCarried) {
  StepCounter steps;
  const std::vector<std::pair<int64_t, int32_t>> sequence = {
      {100, 1},
      {50, 0},
      {50, 1},
      {-30, 0},
      {-100, -1},
      {-70, -1},
      {250, 2},
      // The 50 left over counts against the largest scroll the relay makes.
      {-2147483648, -21474835},
  };
  for (auto [pixels, expected] : sequence) EXPECT_EQ(steps.add(pixels), expected) << pixels;
}

TEST(WaylandText, EachCharacterHasTheKeysymThatTypesIt) {
  EXPECT_EQ(keysymForText(u"a"), static_cast<uint32_t>(XKB_KEY_a));
  EXPECT_EQ(keysymForText(u"\u00e9"), static_cast<uint32_t>(XKB_KEY_eacute));
  EXPECT_EQ(keysymForText(u"\u20ac"), static_cast<uint32_t>(XKB_KEY_EuroSign));
  EXPECT_EQ(keysymForText(u"\u4e2d"), 0x1004E2DU);
  EXPECT_EQ(keysymForText(u"\U0001F600"), 0x101F600U);
  // Halves of a character type nothing.
  EXPECT_EQ(keysymForText(std::u16string(1, u'\xD83D')), std::nullopt);
  EXPECT_EQ(keysymForText(std::u16string(1, u'\xDE00')), std::nullopt);
  EXPECT_EQ(keysymForText(std::u16string{u'\xD83D', u'A'}), std::nullopt);
}

// A sender that writes as fast as the pace lets it, on a clock of the test's own: when its last
// request could go, for runs of requests with quiet moments between them.
TEST(WaylandPace, ABurstGoesAtOnceAndMoreAtTheSteadyRateWithTheBurstBackAfterAQuietMoment) {
  using wayland_client::RequestPace;
  struct Run {
    double quietBefore;  // seconds since the previous run's last request
    size_t requests;
    size_t perCall;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;
    double lastAt;  // seconds from the first request
  };
  constexpr double kBurst = RequestPace::kBurst;
  constexpr double kRate = RequestPace::kPerSecond;
  const std::vector<Case> cases = {
      {"a burst", {{0, static_cast<size_t>(kBurst), 1}}, 0},
      {"twice a burst, one at a time", {{0, static_cast<size_t>(2 * kBurst), 1}}, kBurst / kRate},
      {"twice a burst, two at a time", {{0, static_cast<size_t>(2 * kBurst), 2}}, kBurst / kRate},
      {"a burst after a quiet moment",
       {{0, static_cast<size_t>(kBurst), 1}, {kBurst / kRate, static_cast<size_t>(kBurst), 1}},
       kBurst / kRate},
      {"a long quiet moment brings one burst back, no more",
       {{0, static_cast<size_t>(kBurst), 1}, {100, static_cast<size_t>(2 * kBurst), 1}},
       100 + kBurst / kRate},
  };
  for (const Case& c : cases) {
    RequestPace pace;
    const double start = 1000;
    double now = start;
    for (const Run& run : c.runs) {
      now += run.quietBefore;
      for (size_t sent = 0; sent < run.requests; sent += run.perCall) {
        now = pace.readyAt(run.perCall, now);
        pace.spend(run.perCall);
      }
    }
    EXPECT_NEAR(now - start, c.lastAt, 1e-6) << c.name;
  }
}

}  // namespace

}  // namespace input_relay::wlroots
