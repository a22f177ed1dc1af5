// The binaries as a controlling process sees them: lines in, replies out, events in the journal.
#include "tests/test_support.h"

namespace input_relay {

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

TEST(TraceTool, AnswersOnlyFailures) {
  ProcessResult result = runTrace("X\nM 1\n\n   \nM 1 2\r\nB d\n");
  EXPECT_EQ(result.out, "ready\nerr unknown command X\nerr bad move\nerr bad button\n");
  EXPECT_EQ(result.journal, Lines{R"({"type":5,"flags":0,"source":true,"x":1,"y":2,"button":0})"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(TraceTool, StartUpReplies) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {{}, "", "ready\n"},
      {{"--untrusted"}, "", "ready\nerr not-trusted\n"},
      {{"--untrusted"}, "M 1 2\nZ\n", "ready\nerr not-trusted\nerr unknown command Z\n"},
      {{"--no-source", "--no-pointer"}, "", "ready\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = runTrace(c.input, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
  }
}

TEST(TraceTool, LineEndings) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;
    size_t events;
  };
  const Case cases[] = {
      {"empty lines", "\n\r\n\n", "ready\n", 0},
      {"blank lines", "   \n \r\n", "ready\n", 0},
      {"CRLF like LF", "M 1 2\r\nX\r\n", "ready\nerr unknown command X\n", 1},
      {"last line without LF", "M 1 2\nM 3 4", "ready\n", 2},
      {"last line without LF fails", "M 1 2\nQ", "ready\nerr unknown command Q\n", 1},
      {"CR not before LF stays", "M 1 2\r \nM 1\r2\n", "ready\nerr bad move\nerr bad move\n", 0},
      {"lone CR at the very end stays", "M 1 2\r", "ready\nerr bad move\n", 0},
      {"NUL inside a token", "A\0B\n"s, "ready\nerr unknown command A\0B\n"s, 0},
  };
  for (const Case& c : cases) {
    ProcessResult result = runTrace(c.input);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.journal.size(), c.events) << c.name;
    EXPECT_EQ(result.status, 0) << c.name;
  }
}

TEST(TraceTool, EchoedTokensAreValidUtf8) {
  ProcessResult result = runTrace("\xC3\xA9\xFF\xFEz\nB d \xE2\x82\n");
  EXPECT_EQ(result.out,
            "ready\nerr unknown command \xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBDz\n"
            "err unknown button \xEF\xBF\xBD\n");
}

TEST(TraceTool, WorkedExamples) {
  ProcessResult clicks =
      runTrace("M 100 100\nB d l\nB u l\nB d l\nB u l\nM 150 100\n", {"--uptime", "10,10.3"});
  EXPECT_EQ(clicks.journal,
            (Lines{R"({"type":5,"flags":0,"source":true,"x":100,"y":100,"button":0})",
                   R"({"type":1,"flags":0,"source":true,"x":100,"y":100,"button":0,"click":1})",
                   R"({"type":2,"flags":0,"source":true,"x":100,"y":100,"button":0,"click":1})",
                   R"({"type":1,"flags":0,"source":true,"x":100,"y":100,"button":0,"click":2})",
                   R"({"type":2,"flags":0,"source":true,"x":100,"y":100,"button":0,"click":2})",
                   R"({"type":5,"flags":0,"source":true,"x":150,"y":100,"button":0})"}));

  ProcessResult wheels = runTrace("W 120 0\nW 0 -120\nW 3 15\n");
  EXPECT_EQ(
      wheels.journal,
      (Lines{
          R"({"type":22,"flags":0,"source":true,"units":0,"wheels":2,"wheel1":100,"wheel2":0,"wheel3":0})",
          R"({"type":22,"flags":0,"source":true,"units":0,"wheels":2,"wheel1":0,"wheel2":100,"wheel3":0})",
          R"({"type":22,"flags":0,"source":true,"units":0,"wheels":2,"wheel1":3,"wheel2":-13,"wheel3":0})"}));

  ProcessResult keys = runTrace("K d 160\nK d 65\nK u 65\nT 55357 56832\nK u 160\nK d 92\n");
  EXPECT_EQ(keys.out, "ready\nerr no key for 92\n");
  EXPECT_EQ(
      keys.journal,
      (Lines{
          R"({"type":12,"flags":131072,"source":true,"key":56,"down":true})",
          R"({"type":10,"flags":131072,"source":true,"key":0,"down":true})",
          R"({"type":11,"flags":131072,"source":true,"key":0,"down":false})",
          R"({"type":10,"flags":131072,"source":true,"key":0,"down":true,"text":[55357,56832]})",
          R"({"type":11,"flags":131072,"source":true,"key":0,"down":false,"text":[55357,56832]})",
          R"({"type":12,"flags":0,"source":true,"key":56,"down":false})"}));
}

TEST(TraceTool, OptionsReachThePlatform) {
  ProcessResult result = runTrace("B d l\nB u l\nB d l\nT 72 105\n",
                                  {"--pointer", "nan,0", "--no-source", "--fail-create", "4,5"});
  EXPECT_EQ(result.out, "ready\nerr could not make the event\n");
  EXPECT_EQ(result.journal,
            (Lines{R"({"type":1,"flags":0,"source":false,"x":"nan","y":0,"button":0,"click":1})",
                   R"({"type":2,"flags":0,"source":false,"x":"nan","y":0,"button":0,"click":1})",
                   R"({"type":1,"flags":0,"source":false,"x":"nan","y":0,"button":0,"click":1})"}));

  ProcessResult slow =
      runTrace("B d l\nB d l\n", {"--double-click-interval", "2", "--uptime", "0,1.5"});
  EXPECT_NE(slow.journal.at(1).find("\"click\":2"), std::string::npos);
}

TEST(TraceTool, BadOptionsStopBeforeReady) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--pointer", "1"}, {"--what"}, {"--uptime"}}) {
    ProcessResult result = runProcess(TRACE_BINARY, args, "M 1 2\n", false);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(lines(result.err).size(), 1U) << result.err;
  }
}

TEST(TraceTool, JournalGoesToStandardErrorByDefault) {
  ProcessResult result = runProcess(TRACE_BINARY, {}, "M 1 2\n", false);
  EXPECT_EQ(result.err, "{\"type\":5,\"flags\":0,\"source\":true,\"x\":1,\"y\":2,\"button\":0}\n");
}

}  // namespace

}  // namespace input_relay
