#include "platform/event_services.h"

#include <cmath>

#include "platform/recording/recording.h"
#include "tests/test_support.h"

namespace input_relay {

namespace {

// Each breach of the event discipline ends the process with a message naming it.
TEST(EventDisciplineDeathTest, BreachesAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  recording::configure({});
  auto mouse = [] {
    return CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{0, 0}, kCGMouseButtonLeft);
  };
  EXPECT_DEATH(
      {
        mouse();
        mouse();
      },
      "created while another is still unreleased");
  EXPECT_DEATH(
      {
        CGEventRef event = mouse();
        CGEventPost(kCGHIDEventTap, event);
        CGEventPost(kCGHIDEventTap, event);
      },
      "posted twice");
  EXPECT_DEATH(
      {
        CGEventRef event = mouse();
        CFRelease(event);
        CGEventSetFlags(event, 0);
      },
      "used after its release");
  EXPECT_DEATH(
      {
        CGEventRef event = mouse();
        CFRelease(event);
        CFRelease(event);
      },
      "used after its release");
  EXPECT_DEATH(
      {
        CGEventRef event = mouse();
        CGEventPost(kCGHIDEventTap, event);
        CFRelease(event);
        CGEventRef next = mouse();
        CGEventPost(kCGHIDEventTap, event);
        CFRelease(next);
      },
      "used after its release");
  EXPECT_DEATH(CFRelease(CGEventSourceCreate(kCGEventSourceStateHIDSystemState)),
               "source released");
}

TEST(RecordingPlatform, AnswersAsConfigured) {
  recording::Settings settings;
  settings.trusted = false;
  settings.sourceAvailable = false;
  settings.pointer = CGPoint{NAN, -3.5};
  settings.doubleClickInterval = 0.25;
  settings.uptimes = {1, 2};
  settings.failingCreations = {2};
  recording::configure(settings);

  EXPECT_EQ(AXIsProcessTrusted(), 0);
  EXPECT_EQ(CGEventSourceCreate(kCGEventSourceStateHIDSystemState), nullptr);
  CGEventRef empty = CGEventCreate(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(std::isnan(CGEventGetLocation(empty).x));
  EXPECT_EQ(CGEventGetLocation(empty).y, -3.5);
  CFRelease(empty);
  EXPECT_EQ(platform::doubleClickInterval(), 0.25);
  EXPECT_EQ(platform::systemUptime(), 1);
  EXPECT_EQ(platform::systemUptime(), 2);
  EXPECT_EQ(platform::systemUptime(), 2);

  // Only the input operations' creations count, from 1.
  CGEventRef first = CGEventCreateKeyboardEvent(nullptr, 1, true);
  ASSERT_NE(first, nullptr);
  CFRelease(first);
  EXPECT_EQ(CGEventCreateScrollWheelEvent2(nullptr, kCGScrollEventUnitPixel, 2, 0, 0, 0), nullptr);
  CGEventRef third = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, {}, kCGMouseButtonLeft);
  ASSERT_NE(third, nullptr);
  CFRelease(third);
  EXPECT_TRUE(recording::posted().empty());  // released unposted: nothing recorded

  settings = {};
  settings.pointer.reset();
  recording::configure(settings);
  EXPECT_EQ(CGEventCreate(nullptr), nullptr);
  EXPECT_NE(CGEventSourceCreate(kCGEventSourceStateHIDSystemState), nullptr);
}

TEST_F(RelayTest, StartUpReadsThePlatform) {
  recording::Settings settings;
  settings.pointer = CGPoint{12.5, -7};
  settings.doubleClickInterval = 0.8;
  startRelay(settings);
  EXPECT_EQ(state.position, (DisplayPoint{12.5, -7}));
  EXPECT_EQ(state.doubleClickInterval, 0.8);
  EXPECT_NE(state.source, nullptr);
  EXPECT_TRUE(state.heldButtons.empty());
  EXPECT_EQ(state.modifiers, 0U);
  EXPECT_FALSE(state.lastPress);

  settings.pointer.reset();
  settings.sourceAvailable = false;
  startRelay(settings);
  EXPECT_EQ(state.position, (DisplayPoint{0, 0}));
  EXPECT_EQ(state.source, nullptr);
}

// Some systems refuse an event only once it is posted: the command that posted it fails, with
// nothing after the refused event tried, and the next command posts again.
TEST_F(RelayTest, AnEventTheSystemRefusesFailsItsCommand) {
  recording::Settings settings;
  settings.refusedDeliveries = {2};
  startRelay(settings);
  EXPECT_EQ(run("M 1 2"), "");
  EXPECT_EQ(run("T 72 105"), "not-trusted");
  EXPECT_EQ(run("K d 160"), "");
  EXPECT_EQ(state.modifiers, kCGEventFlagMaskShift);
  EXPECT_EQ(takeJournal(),
            (std::vector<std::string>{
                R"({"type":5,"flags":0,"source":true,"x":1,"y":2,"button":0})",
                R"({"type":10,"flags":0,"source":true,"key":0,"down":true,"text":[72]})",
                R"({"type":12,"flags":131072,"source":true,"key":56,"down":true})"}));
}

}  // namespace

}  // namespace input_relay
