// The relay on KWin: headless KWin with two outputs, which authorises the relay through a desktop
// file in the test's own data directory; observed by wev (pointer, buttons, axes, keys and their
// modifier state) and by a terminal whose shell copies what is typed into a file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/browser_text_area.h"
#include "tests/kde/kde_harness.h"
#include "tests/text_window.h"

namespace input_relay::kde_test {

namespace {

using namespace std::string_literals;

// One KWin for the tests of a suite, one relay for each test.
class KdeTest : public WevTest {
 protected:
  KdeTest() : WevTest(kF12Marker) {}

  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_KDE");
    if (!server_) server_ = KwinServer::start({});
    ASSERT_NE(server_, nullptr) << "KWin could not be started";
    server_->reachFromHere();
    startRelay();
  }

  // wev, once it has the keyboard focus, after the relay (whose fake device gives the seat its
  // pointer): wev asks for the pointer once the seat has one.
  void startWev() {
    wev_ = std::make_unique<Wev>();
    ASSERT_TRUE(wev_->until("wl_keyboard", "enter")) << "wev got no keyboard focus";
  }

  // The terminal, once it has the keyboard focus: `probe`, typed until it arrives, shows that it
  // has. What arrived of the probes is returned.
  std::string focusTerminal(Terminal& terminal, char32_t probe) {
    EXPECT_TRUE(terminal.started()) << "the terminal did not start";
    std::string arrived;
    for (int attempt = 0; attempt < 100 && arrived.empty(); ++attempt) {
      relay_->write(textCommand(std::u32string(1, probe)) + "\n");
      arrived = terminal.typed(1, std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(arrived.empty()) << "the terminal got no keyboard focus";
    return arrived;
  }

  // Types `text` into a new terminal and returns what arrived after the probes, once all of it
  // has or `wait` has passed.
  std::string typeIntoTerminal(const std::u32string& text, char32_t probe,
                               std::chrono::milliseconds wait = kWaitLimit) {
    Terminal terminal(server_->directory());
    std::string arrived = focusTerminal(terminal, probe);
    relay_->write(textCommand(text) + "\n");
    std::string expected = utf8(text);
    std::string typed = terminal.typed(arrived.size() + expected.size(), wait);
    // The probes may still be arriving when the text is sent; the text comes whole after them.
    std::string probeText = utf8(std::u32string(1, probe));
    size_t probes = 0;
    while (typed.compare(probes, probeText.size(), probeText) == 0) probes += probeText.size();
    return typed.substr(probes);
  }

  static std::unique_ptr<KwinServer> server_;
};

std::unique_ptr<KwinServer> KdeTest::server_;

TEST_F(KdeTest, MovesLandAtGlobalCoordinatesOnEitherOutput) {
  startWev();
  // wev fills the second output, whose left edge is at x = 1024. KWin puts the pointer on whole
  // pixels whatever the fraction it is given.
  struct Case {
    Point global;
    std::optional<Point> inWindow;  // none: on the first output, outside wev
  };
  const std::vector<Case> cases = {
      {{1100, 300}, Point{76, 300}}, {{2047, 767}, Point{1023, 767}}, {{500, 400}, std::nullopt},
      {{1024, 0}, Point{0, 0}},      {{1536, 384}, Point{512, 384}},
  };
  for (const Case& c : cases) {
    std::vector<WevEvent> events =
        play("M " + std::to_string(c.global.x) + " " + std::to_string(c.global.y));
    if (c.inWindow) {
      EXPECT_EQ(lastPoint(events), c.inWindow) << c.global;
    } else {
      bool left = false;
      for (const WevEvent& event : events)
        left |= event.name == "leave" && event.interface == "wl_pointer";
      EXPECT_TRUE(left) << c.global << " did not leave the second output";
    }
  }
}

struct ButtonCase {
  const char* name;
  double code;  // Linux's, as wev prints it
};

class KdeButtonTest : public KdeTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(KdeButtonTest, PressAndReleaseArriveAsThatButtonWhereThePointerWasMoved) {
  startWev();
  std::string name = GetParam().name;
  std::vector<WevEvent> events = play("M 1200 200\nM 1500 400\nB d " + name + "\nB u " + name);
  std::vector<std::pair<double, double>> buttons;
  std::optional<Point> at;
  std::optional<Point> atPress;
  for (const WevEvent& event : events) {
    if (event.interface != "wl_pointer") continue;
    if (event.name == "motion" || event.name == "enter") at = pointOf(event);
    if (event.name == "button") {
      buttons.emplace_back(*event.number("button"), *event.number("state"));
      if (!atPress) atPress = at;
    }
  }
  EXPECT_EQ(buttons,
            (std::vector<std::pair<double, double>>{{GetParam().code, 1}, {GetParam().code, 0}}));
  EXPECT_EQ(atPress, (Point{476, 400}));
}

INSTANTIATE_TEST_SUITE_P(EachButton, KdeButtonTest,
                         ::testing::Values(ButtonCase{"l", 272}, ButtonCase{"r", 273},
                                           ButtonCase{"m", 274}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(KdeTest, ScrollsArriveAsWheelValuesThatAddUpToWholeSteps) {
  startWev();
  play("M 1500 400");
  // KWin's axis carries a value, 15 to a step of a real wheel, and no steps: wl_pointer's vertical
  // axis (0) grows downwards, its horizontal (1) rightwards.
  struct Step {
    const char* command;
    int axis;
    double value;
  };
  const std::vector<Step> steps = {
      {"W 120 0", 0, -15},  {"W -120 0", 0, 15}, {"W 0 120", 1, 15},
      {"W 0 -240", 1, -30}, {"W 60 0", 0, -7.5}, {"W 60 0", 0, -7.5},
  };
  for (const Step& step : steps) {
    std::vector<double> values;
    int axis = -1;
    for (const WevEvent& event : play(step.command)) {
      if (event.interface != "wl_pointer" || event.name != "axis") continue;
      values.push_back(*event.number("value"));
      axis = static_cast<int>(*event.number("axis"));
    }
    EXPECT_EQ(values, std::vector<double>{step.value}) << step.command;
    EXPECT_EQ(axis, step.axis) << step.command;
  }
  // Pixels that are no whole number of the wire's 1/256 (33, 33 and 34 of them): what each scroll
  // leaves over goes with the next, and the three make one step exactly.
  double sum = 0;
  for (const char* command : {"W 40 0", "W 40 0", "W 41 0"}) {
    for (const WevEvent& event : play(command)) {
      if (event.interface == "wl_pointer" && event.name == "axis") sum += *event.number("value");
    }
  }
  EXPECT_EQ(sum, -15);
}

struct ModifierCase {
  int code;
  const char* modifier;  // as wev names it
  // KWin keeps a press with Super (Meta) held for itself: it starts moving the window.
  bool clickReachesWindow = true;
};

class KdeModifierTest : public KdeTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(KdeModifierTest, KeysAndClicksCarryTheLatchedModifierAndTextTypesPlain) {
  startWev();
  std::string code = std::to_string(GetParam().code);
  // 65 is the key A (evdev 30, 38 to wev); the text between the key and the click is typed with
  // Shift alone of the latched modifiers, and as the plain h it is.
  std::vector<WevEvent> events =
      play("M 1500 400\nK d " + code + "\nK d 65\nK u 65\nT 104\nB d l\nB u l\nK u " + code);
  std::string state;
  std::optional<std::string> stateAtA;
  std::optional<std::string> stateAtClick;
  std::string text;
  for (const WevEvent& event : events) {
    if (event.interface == "wl_keyboard" && event.name == "modifiers") state = event.depressed();
    bool press = event.number("state") == 1;
    if (event.interface == "wl_keyboard" && event.name == "key" && press) {
      if (event.number("key") == 30 + 8) stateAtA = state;
      if (event.number("key") == 35 + 8) text += event.utf8();
    }
    if (event.interface == "wl_pointer" && event.name == "button" && press) stateAtClick = state;
  }
  ASSERT_TRUE(stateAtA) << "no press of A";
  EXPECT_EQ(*stateAtA, GetParam().modifier);
  EXPECT_EQ(text, "h");
  if (GetParam().clickReachesWindow) {
    ASSERT_TRUE(stateAtClick) << "no click";
    EXPECT_EQ(*stateAtClick, GetParam().modifier);
  }
  EXPECT_EQ(state, "") << "the modifier was not let go";
}

INSTANTIATE_TEST_SUITE_P(EachModifier, KdeModifierTest,
                         ::testing::Values(ModifierCase{160, "Shift"}, ModifierCase{162, "Control"},
                                           ModifierCase{164, "Mod1"},
                                           ModifierCase{91, "Mod4", false}),
                         [](const auto& param) { return std::string(param.param.modifier); });

TEST_F(KdeTest, KeysHeldAtTheEndAreLetGo) {
  startWev();
  relay_->write("M 1500 400\nK d 160\nK d 65\nB d l\n");
  relay_->closeInput();
  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  expectCleanEnd_ = false;
  std::optional<std::vector<WevEvent>> events = wev_->until("wl_pointer", "button");
  ASSERT_TRUE(events);
  std::vector<std::pair<double, double>> keys;
  std::vector<double> buttons;
  std::string state = "Shift";
  // Until the button is let go, the last of what the relay let go of at its end.
  for (bool released = false; !released;) {
    std::optional<WevEvent> event = wev_->next();
    ASSERT_TRUE(event) << "not everything was let go";
    if (event->interface == "wl_keyboard" && event->name == "key") {
      keys.emplace_back(*event->number("key"), *event->number("state"));
    }
    if (event->interface == "wl_keyboard" && event->name == "modifiers") state = event->depressed();
    released =
        event->interface == "wl_pointer" && event->name == "button" && event->number("state") == 0;
  }
  EXPECT_EQ(keys, (std::vector<std::pair<double, double>>{{30 + 8, 0}, {42 + 8, 0}}));
  EXPECT_EQ(state, "");
}

// A stop signal in the middle of a long text ends the relay within a second, the keys and buttons
// it held let go; with KWin frozen, within two seconds, letting go of nothing. Each on a KWin of
// its own, which a relay that let go of nothing may leave with a key held.
class KdeStopTest : public KdeTest, public ::testing::WithParamInterface<CompositorState> {
 protected:
  void SetUp() override {
    server_.reset();
    KdeTest::SetUp();
  }
  void TearDown() override {
    KdeTest::TearDown();
    server_.reset();
  }
};

TEST_P(KdeStopTest, AStopSignalInTheMiddleOfALongTextEndsTheRelayInTime) {
  startWev();
  const std::u32string text = mixedText(U"abcdefghijklmnopqrstuvwxyz0123456789", 300000);
  relay_->write("M 1500 400\nB d l\nK d 160\n" + textCommand(text) + "\nB u l\n");
  expectCleanEnd_ = false;
  expectStopInTime(*relay_, *wev_, GetParam(), [this](int signal) { server_->signal(signal); });
}

INSTANTIATE_TEST_SUITE_P(Each, KdeStopTest,
                         ::testing::Values(CompositorState::answering, CompositorState::frozen,
                                           CompositorState::behind),
                         stateName);

TEST_F(KdeTest, ATerminalReceivesTwoThousandCharactersOfTheLayoutExactly) {
  // Every printable character of the US layout, on its first level and with Shift, and the keys
  // that type controls; the probe, ~, is left out.
  std::u32string alphabet = U"\n\t";
  for (char32_t c = 0x20; c < 0x7E; ++c) alphabet += c;
  std::u32string text = mixedText(alphabet, 2000);
  EXPECT_EQ(typeIntoTerminal(text, U'~'), utf8(text));
}

// What a US layout lacks: accented Latin, Greek, Cyrillic, CJK, and emoji beyond the first plane.
constexpr const char32_t* kBeyondUsLayout =
    U"éèêëàçñøåæœßÉÇÑ€£¥©°±µ¿¡αβγδεζηθλμπσφωΑΒΓΔΩабвгджзийклмнопрстЖЯЩЮ"
    U"中文字日本語漢字한국어ひらがなカタカナ👋😀🎉🚀🌍🐍💡✓→∑≠";

// KWin that types keysyms (fake input 6) types every character; before, the fake input had keys
// alone, and text with a character that no key of the layout types is refused whole.
TEST_F(KdeTest, TextBeyondTheLayoutArrivesExactlyWhereKwinTypesKeysymsAndIsRefusedWholeElsewhere) {
  if (offeredFakeInputVersion() >= kFakeInputKeysyms) {
    std::u32string alphabet = kBeyondUsLayout;
    for (char32_t c = 0x20; c < 0x7E; ++c) alphabet += c;
    alphabet += U"\n\t";
    std::u32string text = mixedText(alphabet, 2000);
    // KWin gives the terminal a keymap of its own for each character its layout lacks, and back
    // the layout's after it: the terminal compiles two keymaps for each, and takes its time.
    EXPECT_EQ(typeIntoTerminal(text, U'~', std::chrono::minutes(1)), utf8(text));
    return;
  }
  Terminal terminal(server_->directory());
  std::string probes = focusTerminal(terminal, U'~');
  // An ideograph, and a character of a German layout that the US one lacks.
  for (const char* line : {"T 97 20013 98", "T 228"}) {
    relay_->write(std::string(line) + "\n");
  }
  EXPECT_EQ(relay_->readLine(), "err cannot type U+4E2D");
  EXPECT_EQ(relay_->readLine(), "err cannot type U+00E4");
  relay_->write("T 111 107\n");
  std::string typed = terminal.typed(probes.size() + 2);
  size_t start = typed.find_first_not_of('~');
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(typed.substr(start), "ok");
}

// Chromium takes a key's character only where it can name the key's position. KWin types the
// layout's characters on the layout's keys, every symbol on the key a person presses: ASCII
// arrives exactly. A character the layout lacks KWin types (fake input 6) on a key of code 255,
// which Chromium cannot name: what arrives of such text is told, not expected; without keysyms
// such text is refused whole.
TEST_F(KdeTest, ChromiumReceivesEveryAsciiSymbolExactly) {
  REQUIRE_PROGRAMS(notInstalled({"chromium"}), "INPUT_RELAY_REQUIRE_KDE");
  BrowserTextArea chromium(Browser::chromium, {"--ozone-platform=wayland"});
  ASSERT_TRUE(chromium.start()) << "Chromium did not start";
  ASSERT_TRUE(chromium.awaitKeys(*relay_)) << "Chromium got no keyboard focus";
  std::u32string ascii = asciiWithEverySymbol(300);
  relay_->write(textCommand(ascii) + "\nK d 27\nK u 27\n");
  EXPECT_EQ(chromium.received(), utf8(ascii));
  if (offeredFakeInputVersion() < kFakeInputKeysyms) {
    relay_->write(textCommand(textOfScripts(1000)) + "\n");
    EXPECT_EQ(relay_->readLine().value_or("").rfind("err cannot type U+", 0), 0U);
    return;
  }
  for (const auto& [name, text] : {std::pair{"ideographs", distinctIdeographs(500)},
                                   std::pair{"mixed text", textOfScripts(1000)}}) {
    relay_->write(textCommand(text) + "\nK d 27\nK u 27\n");
    std::optional<std::string> received = chromium.received();
    ASSERT_TRUE(received.has_value()) << name;
    std::u32string wanted = text;
    size_t arrived = 0;
    for (char32_t c : wanted) {
      if (received->find(utf8(std::u32string(1, c))) != std::string::npos) ++arrived;
    }
    std::cout << "Chromium on KWin received " << arrived << " of the " << wanted.size()
              << " characters of the " << name << " (" << received->size() << " bytes of "
              << utf8(wanted).size() << ")\n";
  }
}

// Where KWin types keysyms, every character; elsewhere the layout's.
DesktopText kwinText() {
  return offeredFakeInputVersion() >= kFakeInputKeysyms ? DesktopText::everyCharacter
                                                        : DesktopText::layoutOnly;
}

// Firefox takes a key's character whatever its position, that of KWin's key 255 too.
TEST_F(KdeTest, FirefoxReceivesTheTextsKwinTypesExactly) {
  REQUIRE_PROGRAMS(notInstalled({"firefox-esr"}), "INPUT_RELAY_REQUIRE_KDE");
  BrowserTextArea firefox(Browser::firefox);
  ASSERT_TRUE(firefox.start()) << "Firefox did not start";
  ASSERT_TRUE(firefox.awaitKeys(*relay_)) << "Firefox got no keyboard focus";
  expectTheTextsTheDesktopTypes(*relay_, kwinText(), [&firefox] { return firefox.received(); });
}

class KdeToolkitTest : public KdeTest, public ::testing::WithParamInterface<Toolkit> {};

// The toolkits' windows take what KWin types.
TEST_P(KdeToolkitTest, ReceivesTheTextsKwinTypesExactly) {
  const Toolkit& toolkit = GetParam();
  if (std::string(toolkit.program).empty()) {
    REQUIRE_PROGRAMS(std::vector<std::string>{toolkit.name}, "INPUT_RELAY_REQUIRE_KDE");
  }
  TextWindow window(toolkit);
  ASSERT_TRUE(window.start()) << toolkit.name << " did not start";
  ASSERT_TRUE(window.awaitKeys(*relay_)) << toolkit.name << " got no keyboard focus";
  expectTheTextsTheDesktopTypes(*relay_, kwinText(), [&window] { return window.received(); });
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KdeToolkitTest,
                         ::testing::Values(Toolkit{"Gtk4", GTK4_TEXT_WINDOW, "GDK_BACKEND"},
                                           Toolkit{"Qt6", QT6_TEXT_WINDOW, "QT_QPA_PLATFORM"}),
                         [](const ::testing::TestParamInfo<Toolkit>& param) {
                           return std::string(param.param.name);
                         });

// Whatever KWin offers, a control that no key types is refused whole.
TEST_F(KdeTest, AControlThatNoKeyTypesIsRefusedWhole) {
  relay_->write("T 97 1 98\n");
  EXPECT_EQ(relay_->readLine(), "err cannot type U+0001");
}

// KWin with a German layout: AltGr's level, letters the US layout lacks, and dead keys, which
// type no character of their own.
class KdeGermanTest : public KdeTest {
 protected:
  static void SetUpTestSuite() {
    if (missingPrograms().empty()) server_ = KwinServer::start({"de", Authorisation::relay});
  }
};

TEST_F(KdeGermanTest, ATerminalReceivesTwoThousandCharactersOfTheLayoutExactly) {
  // ASCII but for ^ and `, which are dead keys there, and the probe (~); the layout's own letters
  // and signs, some with Shift or AltGr.
  std::u32string alphabet = U"\n\täöüÄÖÜß§°€µ²³";
  for (char32_t c = 0x20; c < 0x7E; ++c) {
    if (c != U'^' && c != U'`') alphabet += c;
  }
  std::u32string text = mixedText(alphabet, 2000);
  EXPECT_EQ(typeIntoTerminal(text, U'~'), utf8(text));
}

// A dead key types no character of its own: KWin that types keysyms adds the character's own.
TEST_F(KdeGermanTest, ACharacterOnlyADeadKeyMakesIsTypedWhereKwinTypesKeysymsAndRefusedElsewhere) {
  if (offeredFakeInputVersion() >= kFakeInputKeysyms) {
    EXPECT_EQ(typeIntoTerminal(U"a`^b", U'~'), "a`^b");
    return;
  }
  relay_->write("T 97 96\nT 94\n");
  EXPECT_EQ(relay_->readLine(), "err cannot type U+0060");
  EXPECT_EQ(relay_->readLine(), "err cannot type U+005E");
}

TEST(KdeChoice, TheDesktopFileOfAnInstallLetsTheInstalledRelayUseTheFakeInput) {
  REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_KDE");
  std::unique_ptr<KwinServer> server = KwinServer::start({"", Authorisation::install});
  ASSERT_NE(server, nullptr) << "the install or KWin failed";
  Process relay({server->installedRelay()});
  EXPECT_EQ(relay.readLine(), "ready");
  // A trusted relay answers the line, and nothing before it.
  relay.write("X\n");
  EXPECT_EQ(relay.readLine(), "err unknown command X");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

TEST(KdeChoice, KwinWithoutTheDesktopFileOffersNoFakeInputAndTheRelayIsNotTrusted) {
  REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_KDE");
  std::unique_ptr<KwinServer> server = KwinServer::start({"", Authorisation::none});
  ASSERT_NE(server, nullptr) << "KWin could not be started";
  Process relay({RELAY_BINARY});
  EXPECT_EQ(relay.readLine(), "ready");
  EXPECT_EQ(relay.readLine(), "err not-trusted");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

// --check on KWin that has not authorised the relay names the desktop file, where it goes and the
// command that refreshes KWin's database; done as it says, KWin lets the relay use its fake input.
TEST(KdeChoice, CheckTellsHowToHaveKwinAuthoriseTheRelayAndThatWorks) {
  REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_KDE");
  std::unique_ptr<KwinServer> server = KwinServer::start({"", Authorisation::none});
  ASSERT_NE(server, nullptr) << "KWin could not be started";
  auto [refused, refusedStatus] = Process({RELAY_BINARY, "--check"}).finish();
  EXPECT_EQ(refusedStatus, 1) << refused;
  std::string file = server->directory() + "/data/applications/input-relay.desktop";
  std::string relay = std::filesystem::canonical(RELAY_BINARY).string();
  for (const std::string& part :
       {"kde: passed over: KWin has not authorised this program"s, file + ":\n",
        "      Exec=" + relay + "\n", "      X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"s,
        applicationDatabaseTool()}) {
    EXPECT_NE(refused.find(part), std::string::npos) << part << " missing from:\n" << refused;
  }
  // The lines of the file are those indented past the backend's own text.
  std::ofstream desktop(file);
  size_t start = refused.find(file + ":\n");
  ASSERT_NE(start, std::string::npos);
  std::istringstream lines(refused.substr(start));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("      ", 0) == 0)
    desktop << line.substr(6) << "\n";
  desktop.close();
  ASSERT_EQ(std::system((applicationDatabaseTool() + " --noincremental >/dev/null 2>&1").c_str()),
            0);
  // KWin learns of the refreshed database as it notices the change, which takes a moment.
  std::string used;
  int usedStatus = -1;
  for (int attempt = 0; attempt < 50 && usedStatus != 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::tie(used, usedStatus) = Process({RELAY_BINARY, "--check"}).finish();
  }
  EXPECT_EQ(usedStatus, 0) << used;
  EXPECT_NE(used.find("kde: used: posts to KWin"), std::string::npos) << used;
  // KWin that types keysyms types every character; before, the layout's alone.
  std::string reach = offeredFakeInputVersion() >= kFakeInputKeysyms ? "Text: every character"
                                                                     : "the characters of the";
  EXPECT_NE(used.find(reach), std::string::npos) << used;
}

}  // namespace

}  // namespace input_relay::kde_test
