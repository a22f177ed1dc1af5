// The shipped relay, run as a controlling process runs it. On a desktop its events are real input
// (on macOS it is built on the system's frameworks), so only lines that post nothing are sent.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "trace/options.h"

namespace input_relay {

namespace {

TEST(Product, AnswersFailuresInOrderAndExitsAtEndOfInput) {
  ProcessResult result =
      runProcess(RELAY_BINARY, {}, "M 1\n\nB d x\r\n   \nK d 92\nQ 1 2\nT 65536", false);
  std::vector<std::string> out = lines(result.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "ready");
  // Whether this process may post input is the system's answer, not the relay's.
  if (out.size() > 1 && out[1] == "err not-trusted") out.erase(out.begin() + 1);
  EXPECT_EQ(out, (std::vector<std::string>{"ready", "err bad move", "err unknown button x",
                                           "err no key for 92", "err unknown command Q",
                                           "err bad text"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Windows' C runtime writes text output with carriage returns, as the system's other tools do.
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

struct Program {
  const char* name;
  const char* binary;
};
const Program kPrograms[] = {{"input-relay", RELAY_BINARY}, {"input-relay-trace", TRACE_BINARY}};

// --help and --version answer on standard output and stop before the relay starts: no "ready".
TEST(Product, HelpAndVersionAnswerAndExit) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    ProcessResult version = runProcess(program.binary, {"--version"}, "M 1 2\n", false);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    std::vector<std::string> versionLines = lines(withoutCarriageReturns(version.out));
    ASSERT_FALSE(versionLines.empty());
    EXPECT_EQ(versionLines.front(), std::string(program.name) + " " + PROJECT_VERSION);

    ProcessResult help = runProcess(program.binary, {"--help"}, "M 1 2\n", false);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    std::string text = withoutCarriageReturns(help.out);
    EXPECT_EQ(text.rfind("usage: " + std::string(program.name) + " ", 0), 0U) << text;
    EXPECT_NE(text.find("--version"), std::string::npos);
    EXPECT_NE(text.find(std::string(program.name) + "(1)"), std::string::npos) << text;
    std::vector<std::string> helpLines = lines(text);
    EXPECT_EQ(std::count(helpLines.begin(), helpLines.end(), "ready"), 0);
  }
  ProcessResult late = runProcess(TRACE_BINARY, {"--untrusted", "--help"}, "", false);
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(withoutCarriageReturns(late.out).rfind("usage: input-relay-trace ", 0), 0U);
}

// The relay takes no other argument: anything else is a usage error before it starts, so that a
// mistyped option never leaves a relay running and waiting for commands.
TEST(Product, RelayRefusesOtherArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"-H"}, {"--versio"}, {"-"}, {"--help", "--version"}, {"--check", "-c"}};
  for (const std::vector<std::string>& args : cases) {
    ProcessResult result = runProcess(RELAY_BINARY, args, "M 1 2\n", false);
    SCOPED_TRACE(args.front());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    std::vector<std::string> complaint = lines(withoutCarriageReturns(result.err));
    ASSERT_EQ(complaint.size(), 2U) << result.err;
    EXPECT_EQ(complaint[0], "input-relay: unexpected argument '" + args.back() + "'");
    EXPECT_EQ(complaint[1],
              "usage: input-relay [--check] [--backend NAME] | [--backend NAME] ACTION... | "
              "--help | --version");
  }
}

// Actions that cannot all be done are refused before the relay starts, with status 2 and nothing
// on standard output, whatever desktop there is; a word that is no option begins the actions.
TEST(Product, MalformedActionsExitWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {{"frobnicate"},
                                                       {"M 1 2"},
                                                       {""},
                                                       {"type", "abc", "key", "ctrl+nosuchkey"},
                                                       {"--backend", "x11", "move", "1"},
                                                       {"--check", "type", "x"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    ProcessResult result = runProcess(RELAY_BINARY, args, "", false);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("input-relay: ", 0), 0U) << result.err;
  }
}

// A backend of another name exits before "ready", naming this system's backends.
TEST(Product, AnUnknownBackendIsRefusedBeforeTheRelayStarts) {
  ProcessResult result = runProcess(RELAY_BINARY, {"--backend", "quartz-x"}, "M 1 2\n", false);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  std::vector<std::string> complaint = lines(withoutCarriageReturns(result.err));
  ASSERT_EQ(complaint.size(), 2U) << result.err;
  EXPECT_EQ(complaint[0].rfind("input-relay: unknown backend 'quartz-x'; the backends are ", 0),
            0U);
}

#ifdef __linux__
// Nothing named and no session bus: every backend is passed over, each with its reason.
TEST(Product, CheckWithNothingReachableNamesEveryBackendAndFails) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/input-relay-bus", 1);
  ProcessResult result = runProcess(RELAY_BINARY, {"--check"}, "", false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  for (const char* part : {"wlroots: passed over: WAYLAND_DISPLAY is not set",
                           "kde: passed over: WAYLAND_DISPLAY is not set", "gnome: passed over: ",
                           "x11: passed over: DISPLAY is not set", "Input reaches no desktop"}) {
    EXPECT_NE(result.out.find(part), std::string::npos) << part << " missing from:\n" << result.out;
  }
}

// Actions that reach no desktop do nothing and say why on standard error, in --check's words.
TEST(Product, ActionsWithNothingReachableExitWithStatusOne) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/input-relay-bus", 1);
  ProcessResult result = runProcess(RELAY_BINARY, {"type", "x"}, "", false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  for (const char* part :
       {"input-relay: input reaches no desktop, so nothing was done.\n",
        "  x11: DISPLAY is not set", "  gnome: no session bus: nothing answers at",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/input-relay-bus."}) {
    EXPECT_NE(result.err.find(part), std::string::npos) << part << " missing from:\n" << result.err;
  }
}
#endif

// Every option the trace tool's help names is one its parser knows.
TEST(Product, TraceHelpNamesOnlyKnownOptions) {
  std::string help(kTraceHelp);
  size_t named = 0;
  for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1)) {
    size_t start = at + 3;
    std::string option = help.substr(start, help.find_first_of(" \n", start) - start);
    auto parsed = parseTraceOptions({option});
    if (auto* complaint = std::get_if<std::string>(&parsed)) {
      EXPECT_EQ(complaint->find("unknown option"), std::string::npos) << *complaint;
    }
    ++named;
  }
  EXPECT_EQ(named, 10U);
}

}  // namespace

}  // namespace input_relay
