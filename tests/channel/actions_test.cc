// The actions of the command line, as the protocol lines they become, and those refused whole.
#include "channel/actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_relay {

namespace {

struct PlanCase {
  std::vector<std::string> arguments;
  std::vector<std::string> lines;
};

void PrintTo(const PlanCase& test, std::ostream* out) {
  for (const std::string& argument : test.arguments) *out << "'" << argument << "' ";
}

class ActionPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ActionPlanTest, BecomesTheProtocolsLines) {
  int reads = 0;
  ActionPlan plan = planActions(GetParam().arguments, [&] {
    ++reads;
    return std::string("h\xC3\xA9\n");
  });
  EXPECT_EQ(plan.error, "");
  EXPECT_EQ(plan.lines, GetParam().lines);
  EXPECT_LE(reads, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionPlanTest,
    ::testing::Values(
        // Text as UTF-16 units, a character beyond the BMP as a surrogate pair; each line feed is
        // pressed as Return.
        PlanCase{{"type", "caf\xC3\xA9 \xE2\x98\x95\xF0\x9F\x91\x8B\n$"},
                 {"T 99 97 102 233 32 9749 55357 56395", "K d 13", "K u 13", "T 36"}},
        PlanCase{{"type", "-"}, {"T 104 233", "K d 13", "K u 13"}},
        PlanCase{{"type", "\n\na\r"}, {"K d 13", "K u 13", "K d 13", "K u 13", "T 97 13"}},
        PlanCase{{"type", ""}, {}},
        // Modifiers go down in the order written and up in the reverse; names in any case.
        PlanCase{{"key", "CTRL+Shift+t"},
                 {"K d 162", "K d 160", "K d 84", "K u 84", "K u 160", "K u 162"}},
        PlanCase{{"key", "alt+Tab"}, {"K d 164", "K d 9", "K u 9", "K u 164"}},
        PlanCase{{"key", "option+cmd+F5"},
                 {"K d 164", "K d 91", "K d 116", "K u 116", "K u 91", "K u 164"}},
        PlanCase{{"key", "Return", "key", "enter", "key", "KP_7", "key", "-", "key", "vk:226"},
                 {"K d 13", "K u 13", "K d 13", "K u 13", "K d 103", "K u 103", "K d 189",
                  "K u 189", "K d 226", "K u 226"}},
        PlanCase{{"down", "super+PageDown", "up", "super+pagedown"},
                 {"K d 91", "K d 34", "K u 34", "K u 91"}},
        // Actions of optional arguments end where the next action begins.
        PlanCase{
            {"key", "ctrl+l", "type", "x", "key", "Return", "move", "123", "45.5"},
            {"K d 162", "K d 76", "K u 76", "K u 162", "T 120", "K d 13", "K u 13", "M 123 45.5"}},
        PlanCase{{"click", "type", "y"}, {"B d l", "B u l", "T 121"}},
        PlanCase{{"click", "right"}, {"B d r", "B u r"}},
        PlanCase{{"click", "left", "2"}, {"B d l", "B u l", "B d l", "B u l"}},
        PlanCase{{"click", "3", "click", "middle"},
                 {"B d l", "B u l", "B d l", "B u l", "B d l", "B u l", "B d m", "B u m"}},
        // Notches of 120; positive scrolls down (the protocol's vertical value is then negative)
        // and right.
        PlanCase{{"scroll", "2"}, {"W -240 0"}},
        PlanCase{{"scroll", "-1", "3", "click"}, {"W 120 360", "B d l", "B u l"}}));

struct RefusedCase {
  std::vector<std::string> arguments;
  std::string error;  // a part of the complaint
};

void PrintTo(const RefusedCase& test, std::ostream* out) {
  for (const std::string& argument : test.arguments) *out << "'" << argument << "' ";
}

class RefusedActionTest : public ::testing::TestWithParam<RefusedCase> {};

// Refused whole: not even the sound actions before the fault become lines.
TEST_P(RefusedActionTest, LeavesNothingToDo) {
  ActionPlan plan = planActions(GetParam().arguments, [] { return std::string("x"); });
  EXPECT_NE(plan.error.find(GetParam().error), std::string::npos) << plan.error;
  EXPECT_TRUE(plan.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, RefusedActionTest,
    ::testing::Values(
        RefusedCase{{"frobnicate"}, "unknown action 'frobnicate'"},
        RefusedCase{{"type", "abc", "key", "ctrl+nosuchkey"}, "unknown key name 'nosuchkey'"},
        RefusedCase{{"key", "ctrl+"}, "an empty key name"},
        RefusedCase{{"key", "ctrl++"}, "an empty key name"},
        RefusedCase{{"key", "F25"}, "unknown key name 'F25'"},
        RefusedCase{{"key", "vk:+13"}, "unknown key name"},
        RefusedCase{{"key", "vk:256"}, "unknown key name"},
        // A name of the PC keyboard that the key tables have no key for.
        RefusedCase{{"key", "F24"}, "no key for 'F24' (virtual-key code 135)"},
        RefusedCase{{"key", "vk:7"}, "no key for 'vk:7'"}, RefusedCase{{"type"}, "type needs TEXT"},
        RefusedCase{{"type", "-", "type", "-"}, "one 'type -' at most"},
        RefusedCase{{"type", "\xC3"}, "not valid UTF-8"},
        RefusedCase{{"type", "\xED\xA0\x80"}, "not valid UTF-8"},
        RefusedCase{{"type", "\xC0\xAF"}, "not valid UTF-8"},
        RefusedCase{{"move", "1"}, "move needs X Y"},
        RefusedCase{{"move", "1", "2px"}, "move needs two numbers"},
        RefusedCase{{"click", "left", "0"}, "not '0'"},
        RefusedCase{{"click", "double"}, "not 'double'"},
        RefusedCase{{"click", "101"}, "not '101'"}, RefusedCase{{"scroll"}, "scroll needs DY"},
        RefusedCase{{"scroll", "1.5"}, "whole numbers"},
        RefusedCase{{"scroll", "1000001"}, "whole numbers"},
        RefusedCase{{"down"}, "down needs COMBO"}));

}  // namespace

}  // namespace input_relay
