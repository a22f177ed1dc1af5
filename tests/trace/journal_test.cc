/*
 * Checks the two text formats of the trace tool: how the journal writes numbers, and how
 * command-line options become settings for the recording platform. Parsing yields either the
 * options or an error text, and the tests tell them apart by the variant's type.
 */
#include "trace/journal.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "tests/test_support.h"
#include "trace/options.h"

namespace input_relay {

namespace {

TEST(JsonNumber, ShortestFormThatReadsBackExactly) {
  // 9007199254740993 is 2^53 + 1, which no double holds, so the literal is already ...992. JSON
  // has no number for NaN or the infinities, so they are written as strings.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {100, "100"},
      {-150, "-150"},
      {200.5, "200.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "\"nan\""},
      {std::numeric_limits<double>::infinity(), "\"inf\""},
      {-std::numeric_limits<double>::infinity(), "\"-inf\""},
  };
  for (auto [value, text] : cases) {
    EXPECT_EQ(jsonNumber(value), text);
    // The strings do not read back as numbers, and NaN would not equal itself.
    if (std::isfinite(value)) {
      double back = std::strtod(jsonNumber(value).c_str(), nullptr);
      EXPECT_EQ(back, value);
      // Equality takes -0 and 0 for the same, so the sign is compared separately.
      EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
  }
}

TEST(TraceOptions, ParseIntoSettings) {
  auto parsed = parseTraceOptions({"--journal", "j.jsonl", "--untrusted", "--no-source",
                                   "--pointer", "nan,-inf", "--double-click-interval", "0.25",
                                   "--uptime", "1,2.5", "--fail-create", "3,1"});
  ASSERT_TRUE(std::holds_alternative<TraceOptions>(parsed));
  const TraceOptions& options = std::get<TraceOptions>(parsed);
  EXPECT_EQ(options.journalPath, "j.jsonl");
  EXPECT_FALSE(options.settings.trusted);
  EXPECT_FALSE(options.settings.sourceAvailable);
  EXPECT_TRUE(std::isnan(options.settings.pointer->x));
  EXPECT_EQ(options.settings.pointer->y, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(options.settings.doubleClickInterval, 0.25);
  EXPECT_EQ(options.settings.uptimes, (std::vector<double>{1, 2.5}));
  // The numbers are kept as a set, so the order given, 3 before 1, does not matter.
  EXPECT_EQ(options.settings.failingCreations, (std::set<uint64_t>{1, 3}));

  // With no arguments there is still a pointer, at 0; only --no-pointer leaves it out.
  auto defaults = parseTraceOptions({});
  const TraceOptions& plain = std::get<TraceOptions>(defaults);
  EXPECT_FALSE(plain.journalPath);
  EXPECT_TRUE(plain.settings.trusted);
  EXPECT_EQ(plain.settings.pointer->x, 0);
  EXPECT_EQ(plain.settings.doubleClickInterval, 0.5);
  EXPECT_TRUE(plain.settings.uptimes.empty());

  EXPECT_FALSE(std::get<TraceOptions>(parseTraceOptions({"--no-pointer"})).settings.pointer);
}

TEST(TraceOptions, RefuseWhatTheyCannotRead) {
  // Among these are a hexadecimal number, which strtod would read, a NaN uptime, though a pointer
  // may be NaN, and creation 0, since creations count from 1.
  const std::vector<std::vector<std::string>> bad = {
      {"--verbose"},
      {"--journal"},
      {"--journal", ""},
      {"--pointer", "1"},
      {"--pointer", "1,2,3"},
      {"--pointer", "1,x"},
      {"--pointer", "0x1,2"},
      {"--uptime", "1,,2"},
      {"--uptime", "nan"},
      {"--fail-create", "0"},
      {"--fail-create", "-1"},
      {"--fail-create", "1.5"},
      {"--double-click-interval", "fast"},
      {"-x"},
      {"journal"},
  };
  for (const auto& args : bad) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parseTraceOptions(args))) << args[0];
  }
}

}  // namespace

}  // namespace input_relay
