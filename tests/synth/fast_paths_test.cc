// The relay's quick paths (buffers kept from line to line, the short-decimal reader, event slots
// taken in turn) must give exactly what building everything afresh gives.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "channel/interpreter.h"
#include "platform/event_services.h"
#include "platform/recording/recording.h"
#include "tests/test_support.h"

namespace input_relay {

namespace {

// strtod on the whole token, overflow refused: how every plain decimal is meant to read.
std::optional<double> byStrtod(const std::string& token) {
  double value = std::strtod(token.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

// Bitwise, so that 0 and -0 differ.
void expectSameNumber(const std::string& token) {
  std::optional<double> expected = byStrtod(token);
  std::optional<double> actual = number({token}, 0);
  ASSERT_EQ(actual.has_value(), expected.has_value()) << token;
  if (expected) {
    EXPECT_EQ(std::memcmp(&*actual, &*expected, sizeof(double)), 0) << token;
  }
}

TEST(NumberTest, ReadsEveryPlainDecimalAsStrtodDoes) {
  for (const char* token : {
           "0",
           "-0",
           "+0",
           "-0.0",
           "5.",
           ".5",
           "-.5",
           "+12.5",
           "358.5",
           "0.1",
           "0.3",
           "123456789012345",
           "-999999999999999",
           "99999999999999.9",
           "0.00000000000001",
           "1234567890123456",
           "9007199254740993",
           "0.000000000000001",
           "00000000000000001",
           "1e3",
           "-2.5E-3",
           "1.e5",
           "1e400",
           "-1e400",
           "1e-400",
           "-1e-400",
           "4.9e-324",
           "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
           "0178",
       }) {
    expectSameNumber(token);
  }
  // Decimals of up to 20 digits, a full stop anywhere or nowhere, some with an exponent.
  std::mt19937_64 random(1);
  auto below = [&](uint64_t bound) { return random() % bound; };
  for (int i = 0; i < 100000; ++i) {
    std::string token;
    if (below(3) == 0) token += below(2) == 0 ? '-' : '+';
    size_t digits = 1 + below(20);
    size_t fullStop = below(digits + 2);
    for (size_t d = 0; d < digits; ++d) {
      if (d == fullStop) token += '.';
      token += static_cast<char>('0' + below(10));
    }
    if (fullStop == digits) token += '.';
    if (below(10) < 3) token += "e" + std::to_string(static_cast<int>(below(700)) - 350);
    expectSameNumber(token);
  }
}

TEST(TokenizeTest, RefillsTheBufferItIsGiven) {
  std::vector<std::string_view> tokens = {"left", "over", "from", "before"};
  tokenize("  a  bc ", tokens);
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"a", "bc"}));
  tokenize("   ", tokens);
  EXPECT_TRUE(tokens.empty());
}

class BufferReuseTest : public RelayTest {};

TEST_F(BufferReuseTest, ALineSeesNothingOfALongerLineBeforeIt) {
  startRelay();
  EXPECT_EQ(run("T 65 66 67"), "");
  EXPECT_EQ(run("M 5"), "bad move");
  EXPECT_EQ(run("T"), "");
  EXPECT_EQ(run("K d"), "bad key");
  EXPECT_EQ(run("T 68"), "");
  std::vector<std::string> journal = takeJournal();
  ASSERT_EQ(journal.size(), 8U);
  EXPECT_NE(journal[6].find("\"text\":[68]"), std::string::npos) << journal[6];
}

// More events than there can be slots, so that each slot is taken many times over.
constexpr int kManyEvents = 100;

CGEventRef makeEvent(int i, CGEventSourceRef source) {
  switch (i % 3) {
    case 0:
      return CGEventCreateKeyboardEvent(source, 4, true);
    case 1:
      return CGEventCreateMouseEvent(source, kCGEventLeftMouseDown, CGPoint{1, 2},
                                     kCGMouseButtonLeft);
    default:
      return CGEventCreateScrollWheelEvent2(source, kCGScrollEventUnitPixel, 2, 3, 4, 0);
  }
}

TEST(EventSlotsTest, AnEventStartsWithNothingOfAnEarlierOne) {
  recording::configure({});
  CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
  // Every kind of event, each with all it can carry set.
  for (int i = 0; i < kManyEvents; ++i) {
    CGEventRef event = makeEvent(i, source);
    const UniChar units[] = {0xD83D, 0xDE00};
    CGEventKeyboardSetUnicodeString(event, 2, units);
    CGEventSetIntegerValueField(event, kCGMouseEventClickState, 3);
    CGEventSetType(event, kCGEventFlagsChanged);
    CGEventSetFlags(event, kCGEventFlagMaskShift | kCGEventFlagMaskCommand);
    CGEventPost(kCGHIDEventTap, event);
    CFRelease(event);
  }
  recording::configure({});
  for (int i = 0; i < kManyEvents; ++i) {
    CGEventRef event = makeEvent(i, nullptr);
    CGEventPost(kCGHIDEventTap, event);
    CFRelease(event);
  }
  const std::vector<EmulatedEvent>& posted = recording::posted();
  ASSERT_EQ(posted.size(), static_cast<size_t>(kManyEvents));
  for (int i = 0; i < kManyEvents; ++i) {
    const EmulatedEvent& event = posted[i];
    SCOPED_TRACE(i);
    EXPECT_FALSE(event.hasSource);
    EXPECT_EQ(event.flags, 0U);
    EXPECT_FALSE(event.text.has_value());
    EXPECT_FALSE(event.clickState.has_value());
    EXPECT_EQ(event.type, i % 3 == 0   ? kCGEventKeyDown
                          : i % 3 == 1 ? kCGEventLeftMouseDown
                                       : kCGEventScrollWheel);
  }
}

TEST(EventSlotsDeathTest, ALateUseOfARecentEventIsStillCaught) {
  recording::configure({});
  EXPECT_DEATH(
      {
        CGEventRef released = CGEventCreateKeyboardEvent(nullptr, 0, true);
        CGEventPost(kCGHIDEventTap, released);
        CFRelease(released);
        for (int i = 0; i < 15; ++i) {
          CGEventRef event = CGEventCreateKeyboardEvent(nullptr, 0, true);
          CGEventPost(kCGHIDEventTap, event);
          CFRelease(event);
        }
        CGEventRef live = CGEventCreateKeyboardEvent(nullptr, 0, true);
        CGEventSetFlags(released, 0);
        CFRelease(live);
      },
      "used after its release");
}

}  // namespace

}  // namespace input_relay
