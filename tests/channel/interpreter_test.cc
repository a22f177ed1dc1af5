/*
 * Checks how a line of the channel is cut into tokens, how tokens are read as numbers, and what
 * the interpreter answers and posts. The first tests call the reading functions directly with
 * tables of tokens. The later ones pass whole lines through a started relay: `run` returns the
 * error, or an empty string for a line that was accepted, and `takeJournal` hands over the posted
 * events and empties the journal. Each look at the journal therefore covers only what was run
 * since the one before.
 */
#include "channel/interpreter.h"

#include <cmath>
#include <limits>

#include "tests/test_support.h"

namespace input_relay {

namespace {

using Tokens = std::vector<std::string_view>;

TEST(Tokenize, CutsAtSpacesOnly) {
  struct Case {
    std::string_view line;
    Tokens tokens;
  };
  // A run of spaces yields no empty tokens, and tabs, carriage returns and NUL bytes stay inside a
  // token. The NUL case passes its length, 5, because a view made from the bare literal would end
  // at the NUL.
  const Case cases[] = {
      {"", {}},
      {"    ", {}},
      {"M 1 2", {"M", "1", "2"}},
      {"  M   1  2  ", {"M", "1", "2"}},
      {"M\t1\t2", {"M\t1\t2"}},
      {"M 1 2\r", {"M", "1", "2\r"}},
      {"T\xC2\xA0"
       "1",
       {"T\xC2\xA0"
        "1"}},  // a no-break space joins
      {std::string_view("a\0b c", 5), {std::string_view("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize(c.line), c.tokens) << c.line;
}

TEST(Number, ReadsPlainDecimalNotationOnly) {
  struct Case {
    std::string_view token;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"-12.5", -12.5},
      {"+3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {"007", 7.0},
      {"0.1", 0.1},
      {"1e-400", 0.0},         // underflow reads as the nearest value
      {"4.9e-324", 4.9e-324},  // the smallest subnormal
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e309", std::nullopt},  // overflow is no number
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {"e3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e3.5", std::nullopt},
      {"12px", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"infinity", std::nullopt},
      {" 1", std::nullopt},
      {"1\r", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases) {
    // The token is placed at position 1 of a ready-made list, without going through tokenize,
    // which could never deliver one such as " 1".
    std::optional<double> value = number(Tokens{"M", c.token}, 1);
    EXPECT_EQ(value, c.value) << c.token;
    // Since -0.0 equals 0.0, the comparison above cannot tell them apart; the sign bit does. Both
    // values must exist before they are dereferenced.
    if (value && c.value) {
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.value)) << c.token;
    }
  }
}

TEST(Number, PositionOutsideTheTokensHasNoValue) {
  Tokens tokens{"M", "1"};
  EXPECT_EQ(number(tokens, 1), 1.0);
  EXPECT_EQ(number(tokens, 2), std::nullopt);
  // Positions are signed, so a negative one and the largest possible one must be turned away as
  // well as the one just past the end.
  EXPECT_EQ(number(tokens, -1), std::nullopt);
  EXPECT_EQ(number(tokens, std::numeric_limits<int64_t>::max()), std::nullopt);
}

TEST(Integers, ReadDigitByDigitWithinTheirRange) {
  struct Case {
    std::string_view token;
    std::optional<int64_t> int64;
    std::optional<uint16_t> uint16;
  };
  // The pairs sit on either side of each limit: 65535 fits both types, 65536 only the wider. The
  // most negative 64-bit value has a magnitude one above the largest positive value, so it has to
  // be accepted although the same digits without the minus sign are refused.
  const Case cases[] = {
      {"0", 0, 0},
      {"65535", 65535, 65535},
      {"65536", 65536, std::nullopt},
      {"-1", -1, std::nullopt},
      {"-0", 0, 0},
      {"-000", 0, 0},
      {"+12", 12, 12},
      {"0108", 108, 108},
      {"9223372036854775807", INT64_MAX, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"-9223372036854775809", std::nullopt, std::nullopt},
      {"000000000000000000000000000001", 1, 1},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"1e2", std::nullopt, std::nullopt},
      {"0x41", std::nullopt, std::nullopt},
      {"1_000", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"\xD9\xA1", std::nullopt, std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readInt64(c.token), c.int64) << c.token;
    EXPECT_EQ(readUint16(c.token), c.uint16) << c.token;
  }
}

// Every malformed line is answered by the interpreter itself: nothing is posted and the state
// stays exactly as it was.
class MalformedLine : public RelayTest,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(MalformedLine, IsRefusedWithoutEffect) {
  startRelay();
  // Holding a key and a button gives the state something to lose; from an empty state, a line that
  // wrongly released everything would go unnoticed.
  ASSERT_EQ(run("K d 160"), "");
  ASSERT_EQ(run("B d l"), "");
  // Drops the two events of the set-up, so that the journal checked below holds only what the
  // malformed line posted.
  takeJournal();
  InputState before = state;

  auto [line, error] = GetParam();
  EXPECT_EQ(run(line), error);
  EXPECT_TRUE(takeJournal().empty());
  EXPECT_TRUE(state == before);
}

// The answers separate lines that cannot be read ("bad key") from readable ones that name nothing
// ("no key for 108"). The latter print the number as read, so 0108 comes back as 108 and +16 as
// 16. One bad code spoils a whole text line: "T 72 105 x 33" must not post its first two codes.
INSTANTIATE_TEST_SUITE_P(
    Errors, MalformedLine,
    ::testing::Values(
        std::pair{"X", "unknown command X"}, std::pair{"m 1 2", "unknown command m"},
        std::pair{"MOVE 1 2", "unknown command MOVE"},
        std::pair{"M\t1\t2", "unknown command M\t1\t2"},
        std::pair{"\xE2\x84\xAA d 65", "unknown command \xE2\x84\xAA"},  // Kelvin sign is no K
        std::pair{"M", "bad move"}, std::pair{"M 1", "bad move"}, std::pair{"M 1 2px", "bad move"},
        std::pair{"M x 2", "bad move"}, std::pair{"M 1 2\r", "bad move"},
        std::pair{"M 1e999 0", "bad move"}, std::pair{"B", "bad button"},
        std::pair{"B d", "bad button"}, std::pair{"B d L", "unknown button L"},
        std::pair{"B d left", "unknown button left"}, std::pair{"B u x", "unknown button x"},
        std::pair{"W", "bad wheel"}, std::pair{"W 1", "bad wheel"}, std::pair{"W 1 a", "bad wheel"},
        std::pair{"W 9223372036854775808 0", "bad wheel"},
        std::pair{"W 0 -9223372036854775809", "bad wheel"}, std::pair{"W 1e300 0", "bad wheel"},
        std::pair{"W 2576980377 0", "bad wheel"}, std::pair{"W 0 -2576980377", "bad wheel"},
        std::pair{"K", "bad key"}, std::pair{"K d", "bad key"}, std::pair{"K d 0x41", "bad key"},
        std::pair{"K d 65.0", "bad key"}, std::pair{"K d 9223372036854775808", "bad key"},
        std::pair{"K d 92", "no key for 92"}, std::pair{"K u 0108", "no key for 108"},
        std::pair{"K d -1", "no key for -1"}, std::pair{"K d +16", "no key for 16"},
        std::pair{"K d -9223372036854775808", "no key for -9223372036854775808"},
        std::pair{"T 72 65536", "bad text"}, std::pair{"T -1", "bad text"},
        std::pair{"T 72 105 x 33", "bad text"}));

TEST_F(RelayTest, BlankLinesAndExtraArgumentsAreHarmless) {
  startRelay();
  EXPECT_EQ(run(""), "");
  EXPECT_EQ(run("     "), "");
  EXPECT_TRUE(takeJournal().empty());
  EXPECT_EQ(run("  M   1.5  -2   extra  "), "");
  EXPECT_EQ(run("K d 65 junk"), "");
  EXPECT_EQ(run("T"), "");
  // Only the move and the key press are journaled: the bare T is accepted but posts nothing, and
  // "extra" and "junk" leave no trace.
  EXPECT_EQ(takeJournal(), (std::vector<std::string>{
                               R"({"type":5,"flags":0,"source":true,"x":1.5,"y":-2,"button":0})",
                               R"({"type":10,"flags":0,"source":true,"key":0,"down":true})"}));
}

TEST_F(RelayTest, DirectionIsDownOnlyForLowerCaseD) {
  startRelay();
  // Any direction other than exactly "d" counts as up and is no error, even "D", "down" or "dd".
  for (const char* line : {"B D l", "B down l", "B u l", "B dd l", "B - l"}) {
    EXPECT_EQ(run(line), "");
  }
  // The comma belongs to the search, so that a type such as 25 cannot pass for 2.
  for (const std::string& event : takeJournal())
    EXPECT_NE(event.find("\"type\":2,"), std::string::npos);
  EXPECT_EQ(run("K D 65"), "");
  // The loop above took the button events, so the first entry here is the key's.
  EXPECT_EQ(takeJournal()[0].find("\"down\":false") != std::string::npos, true);
}

}  // namespace

}  // namespace input_relay
