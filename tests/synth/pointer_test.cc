/*
 * Runs text lines through the relay on the recording platform and compares what it posts with a
 * short text per event. The table covers how click counts chain over time, distance and button,
 * and whether a move becomes a drag. The tests after it cover refused buttons, coordinates, failed
 * creations, the largest count and the flags events carry. The platform has to be configured
 * before the relay starts, and start-up replaces the fixture's state, so a test that plants state
 * does so after startRelay.
 */
#include <cmath>
#include <limits>

#include "platform/recording/recording.h"
#include "tests/test_support.h"

namespace input_relay {

namespace {

// "l-down:2" for a left down with click count 2, "r-drag" for a right drag, "move" for a plain
// move; the button number is checked against the type on the way.
std::string summary(const EmulatedEvent& event) {
  struct Name {
    CGEventType type;
    const char* name;
    CGMouseButton button;
  };
  // A plain move is expected to carry the left button's number, so a move with another button
  // shows up in the text.
  static const Name kNames[] = {
      {kCGEventMouseMoved, "move", kCGMouseButtonLeft},
      {kCGEventLeftMouseDown, "l-down", kCGMouseButtonLeft},
      {kCGEventLeftMouseUp, "l-up", kCGMouseButtonLeft},
      {kCGEventLeftMouseDragged, "l-drag", kCGMouseButtonLeft},
      {kCGEventRightMouseDown, "r-down", kCGMouseButtonRight},
      {kCGEventRightMouseUp, "r-up", kCGMouseButtonRight},
      {kCGEventRightMouseDragged, "r-drag", kCGMouseButtonRight},
      {kCGEventOtherMouseDown, "m-down", kCGMouseButtonCenter},
      {kCGEventOtherMouseUp, "m-up", kCGMouseButtonCenter},
      {kCGEventOtherMouseDragged, "m-drag", kCGMouseButtonCenter},
  };
  for (const Name& name : kNames) {
    if (name.type != event.type) continue;
    std::string text = name.name;
    // A wrong button goes into the text instead of failing here, so the comparison of the whole
    // sequence shows where it happened: a left down with button 1 reads "l-down(button 1):1".
    if (name.button != event.button) text += "(button " + std::to_string(event.button) + ")";
    // Moves and drags are expected without a count, so one that carried a count would no longer
    // match its case.
    if (event.clickState) text += ":" + std::to_string(*event.clickState);
    return text;
  }
  return "type " + std::to_string(event.type);
}

struct PointerCase {
  const char* name;
  std::vector<double> uptimes;  // one reading per down
  std::vector<const char*> lines;
  const char* events;
  CGPoint pointer{0, 0};
};

class PointerScenario : public RelayTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(PointerScenario, PostsTheseEvents) {
  const PointerCase& c = GetParam();
  recording::Settings settings;
  settings.uptimes = c.uptimes;
  settings.pointer = c.pointer;
  // The boundary cases rest on this half second: downs at 10 and 10.5 chain, downs at 10 and
  // 10.500001 do not.
  settings.doubleClickInterval = 0.5;
  startRelay(settings);
  for (const char* line : c.lines) ASSERT_EQ(run(line), "") << line;
  std::string events;
  for (const EmulatedEvent& event : recording::posted()) {
    events += (events.empty() ? "" : " ") + summary(event);
  }
  EXPECT_EQ(events, c.events);
}

// A down chains when it uses the same button as the previous down, comes at most 0.5 s after it
// and lies at most 4 away on each axis. From (100, 100), a down at (104, 96) chains though the
// diagonal is about 5.7, while (104.5, 100) starts again at 1. An up carries the count of the last
// down. With left and right both held, a move is a left drag. A NaN distance passes no comparison,
// so those downs stay at 1.
const PointerCase kPointerCases[] = {
    {"TripleClickThenAFourth",
     {1, 1.1, 1.2, 1.3},
     {"B d l", "B u l", "B d l", "B u l", "B d l", "B u l", "B d l", "B u l"},
     "l-down:1 l-up:1 l-down:2 l-up:2 l-down:3 l-up:3 l-down:4 l-up:4"},
    {"IntervalEqualStillChains",
     {10, 10.5},
     {"B d l", "B u l", "B d l"},
     "l-down:1 l-up:1 l-down:2"},
    {"JustOverTheIntervalStartsAgain",
     {10, 10.500001},
     {"B d l", "B u l", "B d l"},
     "l-down:1 l-up:1 l-down:1"},
    {"IntervalRunsDownToDownNotFromTheUp",
     {0, 0.6},
     {"B d l", "B u l", "B d l"},
     "l-down:1 l-up:1 l-down:1"},
    {"ChainNeverRestartsAtThree",
     {0, 0.4, 0.8, 1.2, 1.6},
     {"B d l", "B d l", "B d l", "B d l", "B d l"},
     "l-down:1 l-down:2 l-down:3 l-down:4 l-down:5"},
    {"WithinTheSquarePerAxis",
     {0, 0.1},
     {"M 100 100", "B d l", "B u l", "M 104 96", "B d l"},
     "move l-down:1 l-up:1 move l-down:2"},
    {"ExactlyFourChains",
     {0, 0.1},
     {"M 0 0", "B d l", "M -4 4", "B d l"},
     "move l-down:1 l-drag l-down:2"},
    {"OutsideTheSquareOnOneAxis",
     {0, 0.1},
     {"M 100 100", "B d l", "B u l", "M 104.5 100", "B d l"},
     "move l-down:1 l-up:1 move l-down:1"},
    {"DriftComparesWithThePreviousDown",
     {0, 0.1, 0.2, 0.3},
     {"M 100 7", "B d l", "B u l", "M 104 7", "B d l", "B u l", "M 108 7", "B d l", "B u l",
      "M 112 7", "B d l", "B u l"},
     "move l-down:1 l-up:1 move l-down:2 l-up:2 move l-down:3 l-up:3 move l-down:4 l-up:4"},
    {"MoveAwayAndBack",
     {0, 0.1},
     {"B d l", "B u l", "M 500 500", "M 0 0", "B d l"},
     "l-down:1 l-up:1 move move l-down:2"},
    {"AnotherButtonInBetween",
     {0, 0.1, 0.2},
     {"B d l", "B u l", "B d r", "B u r", "B d l", "B u l"},
     "l-down:1 l-up:1 r-down:1 r-up:1 l-down:1 l-up:1"},
    {"RightDownWhileLeftHeld",
     {0, 0.1},
     {"B d l", "B d r", "M 5 5", "B u l", "M 6 6", "B u r", "M 7 7"},
     "l-down:1 r-down:1 l-drag l-up:1 r-drag r-up:1 move"},
    {"MiddleDrags", {0}, {"B d m", "M 1 1", "B u m", "M 2 2"}, "m-down:1 m-drag m-up:1 move"},
    {"UpWithoutDown", {}, {"B u l", "M 1 1"}, "l-up:1 move"},
    {"SecondUpAfterDoubleClickCarriesTwo",
     {0, 0.1},
     {"B d l", "B u l", "B d l", "B u l", "B u l"},
     "l-down:1 l-up:1 l-down:2 l-up:2 l-up:2"},
    {"TwoDownsOneUp",
     {0, 0.1},
     {"B d l", "B d l", "B u l", "M 1 1"},
     "l-down:1 l-down:2 l-up:2 move"},
    {"NanPositionNeverChains",
     {0, 0.1, 0.2},
     {"B d l", "B u l", "B d l", "B u l"},
     "l-down:1 l-up:1 l-down:1 l-up:1",
     {std::numeric_limits<double>::quiet_NaN(), 0}},
};

INSTANTIATE_TEST_SUITE_P(Clicks, PointerScenario, ::testing::ValuesIn(kPointerCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RelayTest, UnknownButtonChangesNothing) {
  startRelay();
  ASSERT_EQ(run("B d l"), "");
  // Taken with a button held and a press remembered, so a refused line that cleared either would
  // be noticed.
  InputState before = state;
  for (const char* line : {"B d L", "B d x", "B u ll", "B d \xFF"}) {
    EXPECT_EQ(run(line).rfind("unknown button ", 0), 0U);
  }
  EXPECT_TRUE(state == before);
  EXPECT_EQ(recording::posted().size(), 1U);
}

TEST_F(RelayTest, UnknownButtonReadsNoClock) {
  recording::Settings settings;
  // Had the refused line taken 0.1, the next down would read 5, too late to chain, and count 1
  // instead of 2.
  settings.uptimes = {0, 0.1, 5};
  startRelay(settings);
  ASSERT_EQ(run("B d l"), "");
  ASSERT_EQ(run("B d x"), "unknown button x");
  ASSERT_EQ(run("B d l"), "");  // reads 0.1, the reading after the first down's
  EXPECT_EQ(recording::posted().back().clickState, 2);
}

TEST_F(RelayTest, MovePassesCoordinatesThroughUnchanged) {
  startRelay();
  ASSERT_EQ(run("M -20000.25 1e300"), "");
  ASSERT_EQ(run("M 0.1 -0"), "");
  EXPECT_EQ(takeJournal(),
            (std::vector<std::string>{
                R"({"type":5,"flags":0,"source":true,"x":-20000.25,"y":1e+300,"button":0})",
                R"({"type":5,"flags":0,"source":true,"x":0.1,"y":-0,"button":0})"}));
  EXPECT_EQ(state.position, (DisplayPoint{0.1, -0.0}));
}

TEST_F(RelayTest, FailedCreationsKeepTheirStateChanges) {
  recording::Settings settings;
  // Creations count from 1, and each line here asks for one: the first down, the first move and
  // the up fail.
  settings.failingCreations = {1, 2, 4};
  startRelay(settings);
  EXPECT_EQ(run("B d l"), "could not make the event");  // still held, still the last press
  EXPECT_EQ(run("M 3 4"), "could not make the event");  // the position stands
  EXPECT_EQ(run("B d l"), "");
  EXPECT_EQ(run("B u l"), "could not make the event");  // released all the same
  EXPECT_EQ(run("M 5 5"), "");
  std::string events;
  for (const EmulatedEvent& event : recording::posted()) events += summary(event) + " ";
  // The second down is 3 and 4 away from the first, within the limit on both axes. The last move
  // is no drag, although the up was not posted.
  EXPECT_EQ(events, "l-down:2 move ");  // the failed down was the first of the chain
  EXPECT_EQ(recording::posted()[0].location.x, 3);
}

TEST_F(RelayTest, ClickCountSaturates) {
  recording::Settings settings;
  settings.uptimes = {7};
  startRelay(settings);
  // Planted after startRelay, with the time and place the next down will have, so that nothing but
  // the count's upper end is tested.
  state.lastPress = LastPress{Button::left, 7, state.position, INT64_MAX};
  ASSERT_EQ(run("B d l"), "");
  EXPECT_EQ(recording::posted().back().clickState, INT64_MAX);
}

TEST_F(RelayTest, PointerAndWheelEventsCarryAllModifiersAndTheSource) {
  recording::Settings settings;
  settings.sourceAvailable = false;
  startRelay(settings);
  for (const char* line : {"K d 160", "K d 91", "B d l", "M 1 1", "B u l", "W 120 0"}) {
    ASSERT_EQ(run(line), "");
  }
  const std::vector<EmulatedEvent>& events = recording::posted();
  ASSERT_EQ(events.size(), 6U);
  // The first two events are the key downs. Both keys stay held, so the four events after them
  // must carry the same flags.
  for (size_t i = 2; i < events.size(); ++i) {
    EXPECT_EQ(events[i].flags, 0x120000U) << i;
    EXPECT_FALSE(events[i].hasSource);
  }
}

}  // namespace

}  // namespace input_relay
