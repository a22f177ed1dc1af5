#include "platform/recording/recording.h"
#include "tests/test_support.h"

namespace input_relay {

namespace {

TEST_F(RelayTest, ModifiersLatchAndRelease) {
  startRelay();
  const std::pair<const char*, const char*> steps[] = {
      {"K d 160", R"({"type":12,"flags":131072,"source":true,"key":56,"down":true})"},
      {"K d 160", R"({"type":12,"flags":131072,"source":true,"key":56,"down":true})"},
      {"K d 162", R"({"type":12,"flags":393216,"source":true,"key":59,"down":true})"},
      {"K d 164", R"({"type":12,"flags":917504,"source":true,"key":58,"down":true})"},
      {"K u 160", R"({"type":12,"flags":786432,"source":true,"key":56,"down":false})"},
      {"K u 160", R"({"type":12,"flags":786432,"source":true,"key":56,"down":false})"},
      {"K u 91", R"({"type":12,"flags":786432,"source":true,"key":55,"down":false})"},
      {"K d 91", R"({"type":12,"flags":1835008,"source":true,"key":55,"down":true})"},
      {"K d 67", R"({"type":10,"flags":1835008,"source":true,"key":8,"down":true})"},
      {"K u 67", R"({"type":11,"flags":1835008,"source":true,"key":8,"down":false})"},
      {"K u 65", R"({"type":11,"flags":1835008,"source":true,"key":0,"down":false})"},
  };
  for (auto [line, event] : steps) {
    ASSERT_EQ(run(line), "") << line;
    EXPECT_EQ(takeJournal(), std::vector<std::string>{event}) << line;
  }
  EXPECT_EQ(state.modifiers, 0x1C0000U);
}

TEST_F(RelayTest, UnknownKeysChangeNothing) {
  startRelay();
  ASSERT_EQ(run("K d 160"), "");
  takeJournal();
  for (const char* line : {"K d 16", "K u 161", "K d 92", "K d 20", "K u 226000"}) {
    EXPECT_EQ(run(line), std::string("no key for ") + (line + 4)) << line;
  }
  EXPECT_TRUE(takeJournal().empty());
  EXPECT_EQ(state.modifiers, 0x20000U);
}

TEST_F(RelayTest, FailedModifierDownStillLatches) {
  recording::Settings settings;
  settings.failingCreations = {1, 3};
  startRelay(settings);
  EXPECT_EQ(run("K d 162"), "could not make the event");
  EXPECT_EQ(state.modifiers, 0x40000U);
  EXPECT_EQ(run("K d 65"), "");
  EXPECT_EQ(run("K u 65"), "could not make the event");
  EXPECT_EQ(takeJournal(), std::vector<std::string>{
                               R"({"type":10,"flags":262144,"source":true,"key":0,"down":true})"});
}

struct TextCase {
  const char* name;
  const char* line;
  std::vector<std::u16string> chunks;  // each posted as a down and an up
};

class Text : public RelayTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Text, PostsADownAndAnUpPerChunk) {
  const TextCase& c = GetParam();
  startRelay();
  ASSERT_EQ(run("K d 160"), "");  // shift reaches text
  ASSERT_EQ(run("K d 162"), "");  // control does not
  ASSERT_EQ(run("K d 91"), "");   // nor does command
  takeJournal();
  InputState before = state;
  ASSERT_EQ(run(c.line), "");
  const std::vector<EmulatedEvent>& events = recording::posted();
  ASSERT_EQ(events.size(), 2 * c.chunks.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const EmulatedEvent& event = events[i];
    bool down = i % 2 == 0;
    EXPECT_EQ(event.type, down ? kCGEventKeyDown : kCGEventKeyUp);
    EXPECT_EQ(event.keyDown, down);
    EXPECT_EQ(event.key, 0);
    EXPECT_EQ(event.flags, kCGEventFlagMaskShift);
    EXPECT_EQ(event.text, c.chunks[i / 2]) << i;
  }
  EXPECT_TRUE(state == before);
}

const TextCase kTextCases[] = {
    {"Empty", "T", {}},
    {"OneUnit", "T 72", {u"H"}},
    {"TwoUnits", "T 72 105", {u"H", u"i"}},
    {"SurrogatePair", "T 55357 56832", {u"\U0001F600"}},
    {"HighSurrogateLast", "T 72 55357", {u"H", {char16_t{0xD83D}}}},
    {"HighSurrogateTakesAnyNextUnit", "T 55357 65", {{char16_t{0xD83D}, u'A'}}},
    {"TwoHighsThenALow",
     "T 55357 55357 56832",
     {{char16_t{0xD83D}, char16_t{0xD83D}}, {char16_t{0xDE00}}}},
    {"LoneLowSurrogate", "T 56832", {{char16_t{0xDE00}}}},
    {"UnitZero", "T 0", {{char16_t{0}}}},
    {"LargestUnit", "T 65535 -0 +00066", {{char16_t{0xFFFF}}, {char16_t{0}}, u"B"}},
};

INSTANTIATE_TEST_SUITE_P(Chunks, Text, ::testing::ValuesIn(kTextCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RelayTest, TextStopsAtTheFirstFailedCreation) {
  recording::Settings settings;
  settings.failingCreations = {4};
  startRelay(settings);
  EXPECT_EQ(run("T 72 105 33"), "could not make the event");
  EXPECT_EQ(takeJournal(),
            (std::vector<std::string>{
                R"({"type":10,"flags":0,"source":true,"key":0,"down":true,"text":[72]})",
                R"({"type":11,"flags":0,"source":true,"key":0,"down":false,"text":[72]})",
                R"({"type":10,"flags":0,"source":true,"key":0,"down":true,"text":[105]})"}));
}

TEST_F(RelayTest, TextWithOneBadUnitTypesNothing) {
  startRelay();
  EXPECT_EQ(run("T 72 105 70000 33"), "bad text");
  EXPECT_TRUE(takeJournal().empty());
}

TEST_F(RelayTest, TextWithAnUntypableCharacterTypesNothing) {
  recording::Settings settings;
  settings.untypable = {0, 0x1F600, 0xFFFD};
  startRelay(settings);
  const std::pair<const char*, const char*> cases[] = {
      {"T 72 0 105", "cannot type U+0000"},
      {"T 72 55357 56832 0", "cannot type U+1F600"},
      // A surrogate without its partner is typed as U+FFFD where it is typed at all.
      {"T 72 56832", "cannot type U+FFFD"},
      {"T 55357 65", "cannot type U+FFFD"},
  };
  for (auto [line, reply] : cases) EXPECT_EQ(run(line), reply) << line;
  EXPECT_TRUE(recording::posted().empty());
  EXPECT_EQ(run("T 72 105"), "");
  EXPECT_EQ(recording::posted().size(), 4U);
}

}  // namespace

}  // namespace input_relay
