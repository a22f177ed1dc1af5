// input-relay --check in words, and the command line that asks for it and for --backend: the
// words are checked for what a user must act on (a variable's name, the lines of a file and where
// it goes, the command to run), the exit status for whether input would reach a desktop.
#include "channel/check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "channel/command_line.h"
#include "tests/test_support.h"

namespace input_relay {

namespace {

// Sets the variable, or removes it when `value` is null.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  // On Windows, _putenv_s removes a variable when its value is empty, so null becomes an empty
  // string here; a variable that is set but empty cannot be made this way.
  _putenv_s(name, value == nullptr ? "" : value);
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    // The last argument lets setenv replace a value that already exists; with 0 the old value
    // would stay and a case would run with the environment of an earlier one.
    setenv(name, value, 1);
  }
#endif
}

// Builds the report of a backend that was not used. What `detail` holds depends on the obstacle:
// the name of a variable for variableUnset, the missing globals for noVirtualDevices, a display
// for noServer, the system's error text for noSessionBus. Obstacles that need no detail leave it
// empty.
BackendReport passedOver(std::string name, Obstacle obstacle, std::string detail = "") {
  BackendReport report(std::move(name), BackendReport::Finding::passedOver);
  report.why = {obstacle, std::move(detail)};
  return report;
}

// One obstacle and the words it must produce. The title becomes part of the test's name, so it
// must be unique and hold only characters that googletest accepts there.
struct WordsCase {
  const char* title;
  BackendReport report;
  std::vector<std::string> expected;  // each somewhere in the text
};

class CheckWordsTest : public ::testing::TestWithParam<WordsCase> {};

// Describes an examination of a single report, so that all words found belong to that obstacle.
// The program's path is passed in and not looked up, which lets the expected texts repeat it
// exactly.
TEST_P(CheckWordsTest, NameWhatStoppedTheBackendAndWhatToDo) {
  // The desktop file's path in the KWin case starts with this value. It stays set after the test,
  // so a test that needs it absent must remove it itself.
  setVariable("XDG_DATA_HOME", "/home/user/.data");
  std::string text = describeExamination({GetParam().report}, "/opt/relay/bin/input-relay");
  for (const std::string& part : GetParam().expected) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " missing from:\n" << text;
  }
  // Words for people: every line fits a terminal.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line feed is not counted, so a line may be exactly 100 long. The measure is bytes: a
    // character outside ASCII counts more than once.
    EXPECT_LE(end - start, 100U) << text.substr(start, end - start);
    // Steps over the line feed. After one that closes the text, `start` equals the size and the
    // loop ends.
    start = end + 1;
  }
}

// Most cases look for a fragment, but two pin down text that a user copies. The KWin case fixes
// the whole desktop entry, its six spaces of indentation and an Exec line with the path given
// above. The Mir case fixes the option's separator: the detail lists two globals as "a, b", while
// the option must join them as "a:b".
INSTANTIATE_TEST_SUITE_P(
    Obstacles, CheckWordsTest,
    ::testing::Values(
        WordsCase{"KwinNotAuthorised",
                  passedOver("kde", Obstacle::kwinNotAuthorised),
                  {"kde: passed over: KWin has not authorised this program",
                   "/home/user/.data/applications/input-relay.desktop:\n",
                   "\n      [Desktop Entry]\n      Type=Application\n      Name=input-relay\n"
                   "      Exec=/opt/relay/bin/input-relay\n      NoDisplay=true\n"
                   "      X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n",
                   "kbuildsycoca"}},
        WordsCase{"DisplayUnset",
                  passedOver("x11", Obstacle::variableUnset, "DISPLAY"),
                  {"x11: passed over: DISPLAY is not set"}},
        WordsCase{"WaylandDisplayUnset",
                  passedOver("wlroots", Obstacle::variableUnset, "WAYLAND_DISPLAY"),
                  {"WAYLAND_DISPLAY is not set", "XDG_RUNTIME_DIR"}},
        WordsCase{
            "MissingGlobals",
            passedOver("wlroots", Obstacle::noVirtualDevices, "zwlr_virtual_pointer_manager_v1"),
            {"offers no zwlr_virtual_pointer_manager_v1"}},
        WordsCase{"MirWithoutTheDevices",
                  passedOver("wlroots", Obstacle::mirWithoutDevices,
                             "zwlr_virtual_pointer_manager_v1, zwp_virtual_keyboard_manager_v1"),
                  {"Mir",
                   "--add-wayland-extensions=zwlr_virtual_pointer_manager_v1:"
                   "zwp_virtual_keyboard_manager_v1"}},
        WordsCase{"Seatless", passedOver("wlroots", Obstacle::seatless), {"no seat (wl_seat)"}},
        WordsCase{"NoMutter",
                  passedOver("gnome", Obstacle::noMutter),
                  {"no mutter on the session bus", "org.gnome.Mutter.RemoteDesktop"}},
        WordsCase{"NoXTest",
                  passedOver("x11", Obstacle::noXTest, ":7"),
                  {"the X server at :7 lacks the XTest extension"}},
        WordsCase{"LeftOut",
                  passedOver("gnome", Obstacle::leftOut),
                  {"gnome: passed over: left out of this build"}},
        WordsCase{"NoPermission",
                  passedOver("macos", Obstacle::notTrusted),
                  {"Accessibility", "The relay is /opt/relay/bin/input-relay."}},
        WordsCase{
            "ServicesSession", passedOver("windows", Obstacle::servicesSession), {"session 0"}}),
    [](const ::testing::TestParamInfo<WordsCase>& param) { return param.param.title; });

// Without XDG_DATA_HOME, KWin looks in the default data directory of the user.
TEST(CheckWords, TheDesktopFileGoesToTheDefaultDataDirectoryWithoutXdgDataHome) {
  // Removed explicitly, because the parameterised tests set it and may have run earlier in the
  // same process.
  setVariable("XDG_DATA_HOME", nullptr);
  std::string text =
      describeExamination({passedOver("kde", Obstacle::kwinNotAuthorised)}, "/usr/bin/input-relay");
  // The path is expected with its tilde, not expanded, so the result does not depend on the home
  // directory of whoever runs the test.
  EXPECT_NE(text.find("~/.local/share/applications/input-relay.desktop:"), std::string::npos)
      << text;
}

// The backend used says what it posts to and which text it types; those after it are not tried.
TEST(CheckWords, TheBackendUsedTellsItsTextAndThoseAfterItAreNotTried) {
  BackendReport used("kde", BackendReport::Finding::used);
  // The text reach and the layout's name are separate: the reach selects the sentence about
  // characters, and the name appears quoted inside it.
  used.text = TextReach::ofLayout();
  used.text.layout = "German";
  // The reports stand in the order of the choice: one passed over, the one used, one not tried.
  // The x11 report carries no reason of its own, so the "kde comes first" expected below has to
  // come from the used report before it.
  Examination found = {passedOver("wlroots", Obstacle::notKwin), used,
                       BackendReport("x11", BackendReport::Finding::notTried)};
  std::string text = describeExamination(found, "/usr/bin/input-relay");
  EXPECT_NE(text.find("kde: used: posts to KWin"), std::string::npos) << text;
  EXPECT_NE(text.find("the characters of the keyboard layout \"German\""), std::string::npos);
  EXPECT_NE(text.find("x11: not tried: kde comes first"), std::string::npos) << text;
  EXPECT_NE(text.find("Input reaches a desktop through kde."), std::string::npos) << text;
}

// What the user must set is named, never the system's name of an error ("No medium found" is what
// sd-bus says for a bus that no variable names).
TEST(CheckWords, NameTheMissingVariableNotTheSystemsError) {
  struct Case {
    BackendReport report;
    const char* address;  // DBUS_SESSION_BUS_ADDRESS, or unset
    const char* runtime;  // XDG_RUNTIME_DIR, or unset
    std::string expected;
  };
  // The first three cases differ in which variables are set. With neither, both are named; with
  // only the runtime directory, the missing address is named; with an address, that address is
  // quoted even though the runtime directory is set too. The noServer cases show that a missing
  // runtime directory matters for a Wayland socket but not for the X display :7.
  const Case cases[] = {
      {passedOver("gnome", Obstacle::noSessionBus, "No medium found"), nullptr, nullptr,
       "neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set"},
      {passedOver("gnome", Obstacle::noSessionBus, "No such file or directory"), nullptr,
       "/run/user/1000", "DBUS_SESSION_BUS_ADDRESS is not set, and nothing answers at"},
      {passedOver("gnome", Obstacle::noSessionBus, "Connection refused"), "unix:path=/b",
       "/run/user/1000", "nothing answers at DBUS_SESSION_BUS_ADDRESS=unix:path=/b."},
      {passedOver("wlroots", Obstacle::noServer, "wayland-0"), nullptr, nullptr,
       "XDG_RUNTIME_DIR is not set, so the socket wayland-0 cannot be found"},
      {passedOver("wlroots", Obstacle::noServer, "wayland-0"), nullptr, "/run/user/1000",
       "nothing answers at the display wayland-0."},
      {passedOver("x11", Obstacle::noServer, ":7"), nullptr, nullptr,
       "nothing answers at the display :7."},
  };
  for (const Case& test : cases) {
    // Both variables are set or removed in each round, so no value from the round before can
    // change which sentence is chosen.
    setVariable("DBUS_SESSION_BUS_ADDRESS", test.address);
    setVariable("XDG_RUNTIME_DIR", test.runtime);
    std::string text = describeExamination({test.report}, "/usr/bin/input-relay");
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(test.expected), std::string::npos);
    // Only here is the detail a system error that must stay hidden. For noServer the detail is the
    // display's name, which the words are expected to contain.
    if (test.report.why.obstacle == Obstacle::noSessionBus) {
      EXPECT_EQ(text.find(test.report.why.detail), std::string::npos);
    }
  }
  setVariable("DBUS_SESSION_BUS_ADDRESS", nullptr);
}

// One backend asked for is not the start-up choice; X11 tells the characters it refuses; macOS
// tells of Secure Event Input and who holds it.
TEST(CheckWords, TheBackendUsedTellsWhatItCannotType) {
  BackendReport x11("x11", BackendReport::Finding::used);
  x11.text.scope = TextReach::Scope::everyButControls;
  std::string text =
      describeExamination({x11}, "/usr/bin/input-relay", CheckScope::backendAskedFor);
  // A search with rfind from position 0 can match only at the very start, so this checks that the
  // text begins with the heading.
  EXPECT_EQ(text.rfind("The backend asked for:\n", 0), 0U) << text;
  EXPECT_NE(text.find("Text: every character but the control characters"), std::string::npos);

  BackendReport macos("macos", BackendReport::Finding::used);
  // Secure input is on and held by process 412. The number must reach the note twice, once in the
  // sentence and once in the ps command.
  macos.secureInput = {true, 412};
  text = describeExamination({macos}, "/usr/local/bin/input-relay");
  // The same call without a scope argument gets the heading of the start-up choice, so that is the
  // default.
  EXPECT_EQ(text.rfind("The backends of the start-up choice, in order:\n", 0), 0U) << text;
  EXPECT_NE(text.find("Note: Secure Event Input is on"), std::string::npos) << text;
  EXPECT_NE(text.find("process 412 holds it (ps -p 412 names it)"), std::string::npos) << text;
  // A holder of 0 means that the process is unknown: the note stays but must say so, and not name
  // a process 0.
  macos.secureInput.holder = 0;
  text = describeExamination({macos}, "/usr/local/bin/input-relay");
  EXPECT_NE(text.find("does not tell which program holds it"), std::string::npos) << text;
  macos.secureInput.on = false;
  EXPECT_EQ(describeExamination({macos}, "/usr/local/bin/input-relay").find("Secure"),
            std::string::npos);
}

// The exit status and the text of the backends the platform finds, on standard output.
TEST(CheckStatus, ZeroOnlyWhenABackendIsUsed) {
  struct Case {
    Examination found;
    int status;
    const char* last;
  };
  // One used backend gives 0. Backends that were all passed over give 1, and so does an empty
  // examination, where nothing was found at all.
  const Case cases[] = {
      {{{"recording", BackendReport::Finding::used}}, 0, "Input reaches a desktop through"},
      {{passedOver("wlroots", Obstacle::noServer, "wayland-9"),
        passedOver("x11", Obstacle::variableUnset, "DISPLAY")},
       1,
       "Input reaches no desktop"},
      {{}, 1, "Input reaches no desktop"},
  };
  for (const Case& test : cases) {
    // runCheck takes no examination as an argument; the recording backend supplies the one
    // configured here, so configure must come before the call.
    recording::Settings settings;
    settings.examination = test.found;
    recording::configure(settings);
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(runCheck(out, "/usr/bin/input-relay"), test.status);
    // A stream that was written to must be repositioned before it is read, and the reading has to
    // start at the first byte.
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    EXPECT_NE(text.find(test.last), std::string::npos) << text;
    // A check only reports: even when a backend is used, no input event may have been posted.
    EXPECT_TRUE(recording::posted().empty());
  }
}

// What one command line led to. A status of -1 means that the relay should start as `request`
// says; 0 and 2 are exit statuses, for help and for a usage error.
struct CommandLine {
  int status;
  RelayRequest request;
  std::string out;
  std::string errors;
};

// Runs the parser on `args`, which leave out the program's name; it is inserted as the first
// argument. The backend names are a fixed list, so the answers do not depend on the platform the
// test runs on.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "input-relay");
  FILE* out = std::tmpfile();
  FILE* errors = std::tmpfile();
  CommandLine result;
  result.status = answerRelayCommandLine(static_cast<int>(args.size()), args.data(), out, errors,
                                         {"wlroots", "kde", "gnome", "x11"}, result.request);
  // The pairs hold pointers into `result`, so reading a stream fills the matching field directly.
  for (auto [file, text] : {std::pair{out, &result.out}, std::pair{errors, &result.errors}}) {
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) *text += static_cast<char>(c);
    std::fclose(file);
  }
  return result;
}

TEST(RelayCommandLine, CheckAndBackendStartTheRelayAsAsked) {
  struct Case {
    std::vector<const char*> args;
    bool check;
    std::string backend;
  };
  const Case cases[] = {
      {{}, false, ""},
      {{"--check"}, true, ""},
      {{"--backend", "x11"}, false, "x11"},
      {{"--backend", "kde", "--check"}, true, "kde"},
      {{"--check", "--backend", "wlroots"}, true, "wlroots"},
  };
  for (const Case& test : cases) {
    CommandLine parsed = parse(test.args);
    EXPECT_EQ(parsed.status, -1);
    EXPECT_EQ(parsed.request.check, test.check);
    EXPECT_EQ(parsed.request.backend, test.backend);
    // The joined text is empty only if both streams are: a command line that starts the relay
    // prints nothing.
    EXPECT_EQ(parsed.out + parsed.errors, "");
  }
}

TEST(RelayCommandLine, AnUnknownOrMissingBackendIsAUsageErrorNamingTheValidOnes) {
  // Three ways to get it wrong: a name not in the list, the option as the last argument with no
  // value after it, and an empty value.
  for (std::vector<const char*> args : {std::vector<const char*>{"--backend", "wayland"},
                                        {"--check", "--backend"},
                                        {"--backend", ""}}) {
    CommandLine parsed = parse(args);
    EXPECT_EQ(parsed.status, 2);
    EXPECT_EQ(parsed.out, "");
    EXPECT_NE(parsed.errors.find("wlroots, kde, gnome, x11\n"), std::string::npos) << parsed.errors;
  }
  // A second --backend is refused; it does not replace the first, although both names are valid.
  CommandLine twice = parse({"--backend", "x11", "--backend", "kde"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.errors.find("unexpected argument '--backend'"), std::string::npos);
}

TEST(RelayCommandLine, ShortHelpIsHelp) {
  CommandLine shortHelp = parse({"-h"});
  EXPECT_EQ(shortHelp.status, 0);
  // The whole output is compared with that of --help; the search below makes sure that the two are
  // not merely both empty.
  EXPECT_EQ(shortHelp.out, parse({"--help"}).out);
  EXPECT_NE(shortHelp.out.find("--backend NAME"), std::string::npos);
}

}  // namespace

}  // namespace input_relay
