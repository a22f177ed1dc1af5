/*
 * Checks how the two numbers of a W line become the two wheels of a pixel scroll event. The table
 * runs each value on one axis at a time with 0 on the other, and the later tests take the ends of
 * the 32-bit range and a failed creation.
 */
#include "platform/recording/recording.h"
#include "tests/test_support.h"

namespace input_relay {

namespace {

// The scale is 100 to 120: 3 gives 2.5 and so 3, 15 gives 12.5 and so 13. A fraction is dropped
// before scaling, so 0.99 gives 0, though 0.825 would have rounded to 1.
struct WheelCase {
  const char* value;
  int32_t first;   // the wheel a first value gives
  int32_t second;  // the wheel a second value gives
};

// Halves round away from zero, and the second axis is inverted.
const WheelCase kWheelCases[] = {
    {"0", 0, 0},         {"1", 1, -1},
    {"2", 2, -2},        {"3", 3, -3},
    {"4", 3, -3},        {"5", 4, -4},
    {"6", 5, -5},        {"15", 13, -13},
    {"120", 100, -100},  {"-3", -3, 3},
    {"-120", -100, 100}, {"2.9", 2, -2},
    {"-2.9", -2, 2},     {"0.99", 0, 0},
    {"-0.99", 0, 0},     {"2576980376", 2147483647, -2147483647},
};

class WheelValue : public RelayTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelValue, ScalesOnBothAxes) {
  const WheelCase& c = GetParam();
  startRelay();
  ASSERT_EQ(run(std::string("W ") + c.value + " 0"), "");
  ASSERT_EQ(run(std::string("W 0 ") + c.value), "");
  const std::vector<EmulatedEvent>& events = recording::posted();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].wheel1, c.first);
  EXPECT_EQ(events[0].wheel2, 0);
  EXPECT_EQ(events[1].wheel1, 0);
  EXPECT_EQ(events[1].wheel2, c.second);
  for (const EmulatedEvent& event : events) {
    EXPECT_EQ(event.type, kCGEventScrollWheel);
    EXPECT_EQ(event.units, kCGScrollEventUnitPixel);
    EXPECT_EQ(event.wheelCount, 2U);
    EXPECT_EQ(event.wheel3, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, WheelValue, ::testing::ValuesIn(kWheelCases),
                         [](const auto& test) {
                           // Test names may hold only letters, digits and underscores, so "-2.9"
                           // becomes "Minus2Point9".
                           std::string name;
                           for (const char* c = test.param.value; *c != 0; ++c) {
                             name += *c == '-' ? "Minus" : *c == '.' ? "Point" : std::string(1, *c);
                           }
                           return name;
                         });

TEST_F(RelayTest, WheelLimitsAreThoseOfThe32BitWheel) {
  startRelay();
  struct Case {
    const char* line;
    int32_t first;
    int32_t second;
  };
  // 2576980376 scales to 2147483646.67 and rounds to the largest wheel; -2576980378 scales to
  // -2147483648.33 and rounds to the smallest.
  const Case fits[] = {
      {"W 2576980376 -2576980376", 2147483647, 2147483647},
      {"W -2576980378 2576980378", -2147483648, -2147483648},
  };
  for (const Case& c : fits) {
    ASSERT_EQ(run(c.line), "") << c.line;
    EXPECT_EQ(recording::posted().back().wheel1, c.first);
    EXPECT_EQ(recording::posted().back().wheel2, c.second);
  }
  // 2576980377 scales to 2147483647.5, which rounds one past the largest wheel. On the second axis
  // the inversion swaps the limits, so there -2576980377 is the first value refused.
  for (const char* line :
       {"W 2576980377 0", "W -2576980379 0", "W 0 2576980379", "W 0 -2576980377",
        "W -9223372036854775808 0", "W 0 -9223372036854775808", "W 9223372036854775807 0"}) {
    EXPECT_EQ(run(line), "bad wheel") << line;
  }
  EXPECT_EQ(recording::posted().size(), 2U);
}

TEST_F(RelayTest, WheelFailsOnlyWhenTheEventCannotBeMade) {
  recording::Settings settings;
  settings.failingCreations = {1};
  startRelay(settings);
  // A scroll of nothing still asks for an event, so the creation can fail; the same line then
  // posts one.
  EXPECT_EQ(run("W 0 0"), "could not make the event");
  EXPECT_EQ(run("W 0 0"), "");
  EXPECT_EQ(recording::posted().size(), 1U);
}

}  // namespace

}  // namespace input_relay
