// The relay on GNOME's compositor: headless mutter with two monitors, observed by wev (pointer,
// buttons, axes, keys and their modifier state) and by a terminal, foot, whose shell copies what
// is typed into a file; the desktop's layout US, and German for the text that a layout types.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/browser_text_area.h"
#include "tests/gnome/mutter_harness.h"
#include "tests/text_window.h"

namespace input_relay::gnome_test {

namespace {

Point centreOf(const MonitorBox& box) {
  return {box.x + box.width / 2.0, box.y + box.height / 2.0};
}

class MutterTest : public WevTest {
 protected:
  MutterTest() : WevTest(kHyphenMarker) {}

  static void TearDownTestSuite() { server_.reset(); }

  virtual KeyboardLayout layout() const { return KeyboardLayout::us; }

  void SetUp() override {
    REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_GNOME");
    if (!server_ || serverLayout_ != layout()) {
      server_.reset();
      server_ = MutterServer::start(layout());
      serverLayout_ = layout();
    }
    ASSERT_NE(server_, nullptr) << "mutter could not be started";
    server_->reachFromHere();
    startRelay();
  }

  // wev on `monitor`, once it has the keyboard focus: mutter opens a window on the monitor that
  // holds the pointer. Returns where the window's corner lies in the layout, from a move near the
  // monitor's centre, which a window of wev's size covers wherever on the monitor it is.
  std::optional<Point> startWev(const MonitorBox& monitor) {
    Point centre = centreOf(monitor);
    relay_->write(moveCommand(centre) + "\n");
    wev_ = std::make_unique<Wev>();
    if (!wev_->until("wl_keyboard", "enter")) {
      ADD_FAILURE() << "wev got no keyboard focus";
      return std::nullopt;
    }
    // Mutter shows a new window with an animation, during which it reports positions against the
    // window's passing places, and the motion of a move made then may come late or not at all.
    // The window has settled once two moves, a pixel apart, tell the same corner.
    std::optional<Point> corner;
    for (int attempt = 0; attempt < 20; ++attempt) {
      double step = 1 + attempt % 2;
      Point target{centre.x + step, centre.y + step};
      std::optional<Point> at = moveTo(target, std::chrono::seconds(2));
      if (!at) continue;
      Point measured{target.x - at->x, target.y - at->y};
      if (corner == measured) return corner;
      corner = measured;
    }
    ADD_FAILURE() << "the pointer did not settle on wev near the monitor's centre";
    return std::nullopt;
  }

  static std::string moveCommand(const Point& point) {
    return "M " + std::to_string(point.x) + " " + std::to_string(point.y);
  }

  // Moves the pointer and returns where wev saw it arrive. Mutter hands motion to its clients at
  // the next frame, after keys sent later, so the move is awaited rather than marked; and a window
  // that mutter has just placed under the pointer receives motion of its own, so the last of the
  // positions that come is where the pointer is. An enter carries a position as a motion does:
  // newer mutter tells a window that the pointer has come with an enter alone.
  std::optional<Point> moveTo(const Point& target, std::chrono::milliseconds wait = kWaitLimit) {
    relay_->write(moveCommand(target) + "\n");
    auto isPosition = [](const WevEvent& event) {
      return event.interface == "wl_pointer" && (event.name == "motion" || event.name == "enter");
    };
    std::optional<Point> at;
    std::optional<WevEvent> event;
    while (!at && (event = wev_->next(wait))) {
      if (isPosition(*event)) at = pointOf(*event);
    }
    while ((event = wev_->next(std::chrono::milliseconds(300)))) {
      if (isPosition(*event)) at = pointOf(*event);
    }
    return at;
  }

  static std::unique_ptr<MutterServer> server_;
  static KeyboardLayout serverLayout_;
};

std::unique_ptr<MutterServer> MutterTest::server_;
KeyboardLayout MutterTest::serverLayout_ = KeyboardLayout::us;

class MutterMoveTest : public MutterTest, public ::testing::WithParamInterface<MonitorBox> {};

TEST_P(MutterMoveTest, MovesLandAtGlobalCoordinatesOnEachMonitor) {
  const MonitorBox& monitor = GetParam();
  std::optional<Point> corner = startWev(monitor);
  ASSERT_TRUE(corner);
  // A move that missed the monitor's offset would put the window's corner off the monitor.
  EXPECT_GE(corner->x, monitor.x);
  EXPECT_LT(corner->x, monitor.x + monitor.width);
  EXPECT_GE(corner->y, monitor.y);
  EXPECT_LT(corner->y, monitor.y + monitor.height);
  // Points of wev's window (640 x 480 at least), fractions included.
  const std::vector<Point> offsets = {{1, 1}, {100.5, 50.25}, {320, 240}, {600, 7.75}, {3, 400}};
  for (const Point& offset : offsets) {
    Point target{corner->x + offset.x, corner->y + offset.y};
    EXPECT_EQ(moveTo(target), offset) << "move to " << target;
  }
}

INSTANTIATE_TEST_SUITE_P(EachMonitor, MutterMoveTest,
                         ::testing::Values(kFirstMonitor, kSecondMonitor), [](const auto& param) {
                           return std::string(param.param.connector) == "Meta-0" ? "First"
                                                                                 : "Second";
                         });

TEST_F(MutterTest, MovesFollowAMonitorThatWentAndCameBack) {
  // Mutter closes the relay's session when the monitors change, and the relay opens another as it
  // makes its next event. Each change is given a moment to reach the relay, then a move; the
  // answer to the line after it shows that it has handled the move.
  auto arrange = [&](const std::vector<MonitorBox>& monitors, const Point& then) {
    ASSERT_TRUE(server_->arrangeMonitors(monitors));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    relay_->write(moveCommand(then) + "\nZ\n");
    ASSERT_EQ(relay_->readLine(), "err unknown command Z");
  };
  // Mutter wants a layout to start at (0, 0).
  arrange({{kFirstMonitor.connector, 0, 0, kFirstMonitor.width, kFirstMonitor.height}}, {5, 5});
  arrange({kFirstMonitor, kSecondMonitor}, centreOf(kSecondMonitor));
  std::optional<Point> corner = startWev(kSecondMonitor);
  ASSERT_TRUE(corner);
  EXPECT_GE(corner->x, kSecondMonitor.x);
  EXPECT_LT(corner->x, kSecondMonitor.x + kSecondMonitor.width);
  EXPECT_GE(corner->y, kSecondMonitor.y);
  EXPECT_LT(corner->y, kSecondMonitor.y + kSecondMonitor.height);
  EXPECT_EQ(moveTo({corner->x + 100.5, corner->y + 50.25}), (Point{100.5, 50.25}));
}

struct ButtonCase {
  const char* name;
  int code;  // linux/input-event-codes.h, as wev prints it
};

class MutterButtonTest : public MutterTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(MutterButtonTest, PressAndReleaseArriveAsThatButtonWhereThePointerWasMoved) {
  std::optional<Point> corner = startWev(kFirstMonitor);
  ASSERT_TRUE(corner);
  std::string at = std::to_string(corner->x + 50) + " " + std::to_string(corner->y + 60);
  std::string button = GetParam().name;
  std::vector<WevEvent> events = play("M " + at + "\nB d " + button + "\nB u " + button);
  std::vector<WevEvent> buttons = named(events, "wl_pointer", "button");
  ASSERT_EQ(buttons.size(), 2U);
  EXPECT_EQ(buttons[0].number("button"), GetParam().code);
  EXPECT_EQ(buttons[0].number("state"), 1);
  EXPECT_EQ(buttons[1].number("button"), GetParam().code);
  EXPECT_EQ(buttons[1].number("state"), 0);
}

INSTANTIATE_TEST_SUITE_P(EachButton, MutterButtonTest,
                         ::testing::Values(ButtonCase{"l", 272}, ButtonCase{"r", 273},
                                           ButtonCase{"m", 274}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(MutterTest, WheelStepsAreWholeHundredsOfPixelsWithTheRestScrolledSmoothly) {
  std::optional<Point> corner = startWev(kFirstMonitor);
  ASSERT_TRUE(corner);
  // wl_pointer's vertical axis is 0 and grows downwards, its horizontal axis 1 grows rightwards;
  // the relay's wheel values grow up and (after the sign of W's second number) right. Mutter
  // gives a step a value of its own; a smooth scroll keeps its pixels.
  struct Step {
    const char* command;
    int axis;
    std::optional<int> discrete;
    double pixels;  // of a smooth scroll
  };
  const std::vector<Step> steps = {
      {"W 120 0", 0, -1, 0},
      {"W -240 0", 0, 2, 0},
      {"W 0 120", 1, 1, 0},
      {"W 60 0", 0, std::nullopt, -50},
      // The half step left over from the line before makes this one whole.
      {"W 60 0", 0, -1, 0},
      {"W 0 -36", 1, std::nullopt, -30},
      {"W 0 -36", 1, std::nullopt, -30},
      {"W 0 -60", 1, -1, 0},
  };
  for (const Step& step : steps) {
    std::vector<Axis> axes = axesOf(play(step.command));
    ASSERT_FALSE(axes.empty()) << step.command;
    // Mutter sends a scroll of several steps as that many steps.
    double discrete = 0;
    for (const Axis& axis : axes) {
      EXPECT_EQ(axis.axis, step.axis) << step.command;
      if (step.discrete) {
        ASSERT_TRUE(axis.discrete) << step.command;
        EXPECT_GT(axis.value * *axis.discrete, 0) << step.command;
        discrete += *axis.discrete;
      } else {
        EXPECT_EQ(axis.discrete, std::nullopt) << step.command;
        EXPECT_NEAR(axis.value, step.pixels, 0.5) << step.command;
      }
    }
    if (step.discrete) {
      EXPECT_EQ(discrete, *step.discrete) << step.command;
    } else {
      EXPECT_EQ(axes.size(), 1U) << step.command;
    }
  }
}

struct ModifierCase {
  int code;
  const char* modifier;  // the real modifier, the first of the names that wev prints for it
  // Mutter takes a click with Super held for a window move of its own.
  bool clickReachesWindow;
};

class MutterModifierTest : public MutterTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(MutterModifierTest, LatchedModifiersAreHeldAsKeysAroundTheEventsThatCarryThem) {
  std::optional<Point> corner = startWev(kFirstMonitor);
  ASSERT_TRUE(corner);
  std::string code = std::to_string(GetParam().code);
  std::string click = GetParam().clickReachesWindow ? "B d l\nB u l\n" : "";
  // 65 is the key A; the text between the key and the click is typed with no modifier held.
  std::vector<WevEvent> events =
      play("K d " + code + "\nK d 65\nK u 65\nT 104\n" + click + "K u " + code);
  // The virtual modifiers that wev names after the real one depend on the keymap's version
  // ("Mod4 Super" on mutter 43, "Mod4" with xkbcommon 1.13): the real one tells the state.
  std::string state;
  std::optional<std::string> stateAtA;
  std::optional<std::string> stateAtText;
  std::optional<std::string> stateAtClick;
  for (const WevEvent& event : events) {
    if (event.interface == "wl_keyboard" && event.name == "modifiers") {
      state = event.depressed();
      state = state.substr(0, state.find(' '));
    }
    if (event.interface == "wl_keyboard" && event.name == "key" && event.number("state") == 1) {
      (event.number("key") == 38 ? stateAtA : stateAtText) = state;
    }
    if (event.interface == "wl_pointer" && event.name == "button" && !stateAtClick) {
      stateAtClick = state;
    }
  }
  EXPECT_EQ(stateAtA, GetParam().modifier);
  EXPECT_EQ(stateAtText, "");
  if (GetParam().clickReachesWindow) {
    EXPECT_EQ(stateAtClick, GetParam().modifier);
  }
  EXPECT_EQ(state, "");
}

INSTANTIATE_TEST_SUITE_P(EachModifier, MutterModifierTest,
                         ::testing::Values(ModifierCase{160, "Shift", true},
                                           ModifierCase{162, "Control", true},
                                           ModifierCase{164, "Mod1", true},
                                           ModifierCase{91, "Mod4", false}),
                         [](const auto& param) { return std::to_string(param.param.code); });

// Text from `alphabet`, from a fixed sequence of numbers.
std::u16string textOf(const std::u16string& alphabet, size_t length) {
  NumberSequence numbers(13);
  std::u16string text;
  while (text.size() < length) text += alphabet[numbers.below(alphabet.size())];
  return text;
}

// Printable ASCII but for the marker, and `more`.
std::u16string alphabetWith(const std::u16string& more, const std::u16string& without = u"") {
  std::u16string alphabet;
  for (char16_t c = 0x20; c < 0x7F; ++c) {
    if (c != u'-' && without.find(c) == std::u16string::npos) alphabet += c;
  }
  return alphabet + more;
}

// Types the marker into `foot` until it arrives, which shows that foot has the keyboard focus;
// false when it never does.
bool focusFoot(Process& relay, const FootTerminal& foot) {
  if (!foot.started()) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    relay.write(kHyphenMarker.commands);
    if (!foot.typed(1, std::chrono::milliseconds(100)).empty()) return true;
  }
  return false;
}

// What arrived in `foot` after the markers, once `size` bytes have or the wait is over. The markers
// may still be arriving when the text is sent; the text comes whole after them.
std::string typedAfterMarkers(const FootTerminal& foot, size_t size) {
  auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (true) {
    std::string typed = foot.typed(0, std::chrono::milliseconds(0));
    size_t markers = typed.find_first_not_of(kHyphenMarker.text);
    std::string text = markers == std::string::npos ? "" : typed.substr(markers);
    if (text.size() >= size || std::chrono::steady_clock::now() > deadline) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Types `text` into foot and returns what arrived.
std::string typeIntoFoot(Process& relay, const std::string& directory, const std::u16string& text) {
  FootTerminal foot(directory);
  if (!focusFoot(relay, foot)) return "(the terminal got no keyboard focus)";
  relay.write(textCommand(text) + "\n");
  return typedAfterMarkers(foot, utf8(text).size());
}

// What a US layout lacks: accented Latin, Greek, Cyrillic, CJK, and emoji beyond the first plane.
constexpr const char32_t* kBeyondUsLayout =
    U"éèêëàçñøåæœßÉÇÑ€£¥©°±µ¿¡αβγδεζηθλμπσφωΑΒΓΔΩабвгджзийклмнопрстЖЯЩЮ"
    U"中文字日本語漢字한국어ひらがなカタカナ👋😀🎉🚀🌍🐍💡✓→∑≠";

// The name that the relay's own keymaps carry, and no other.
constexpr const char* kOwnKeymapMark = "xkb_symbols \"input-relay\"";

// The seat's keymap once `wanted` holds for it, or the last one seen when it never does.
template <typename Wanted>
std::string awaitSeatKeymap(Wanted wanted) {
  auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  std::string keymap = seatKeymap();
  while (!wanted(keymap) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    keymap = seatKeymap();
  }
  return keymap;
}

// The desktop's keymap after the relay has ended: a headless mutter's seat has a keyboard only
// while a session does, so a relay that types nothing gives it one to read the keymap through.
std::string keymapAfterTheRelay() {
  Process observer({RELAY_BINARY});
  if (observer.readLine() != "ready") return "(no relay to read the keymap with)";
  std::string keymap = seatKeymap();
  observer.finish();
  return keymap;
}

// Mutter that installs a session's keymaps types every character, through keys of a keymap of the
// relay's, and the desktop has its own keymap back when the relay ends. Older mutter types the
// layout's characters alone, and text with any other is refused whole.
TEST_F(MutterTest, TextBeyondTheLayoutArrivesExactlyWhereMutterTakesKeymapsAndIsRefusedElsewhere) {
  FootTerminal foot(server_->directory());
  ASSERT_TRUE(focusFoot(*relay_, foot)) << "the terminal got no keyboard focus";
  if (!server_->offersKeymaps()) {
    relay_->write(textCommand(u"ab\u4e2dc") + "\n");
    EXPECT_EQ(relay_->readLine(), "err cannot type U+4E2D");
    // The layout's own text goes through, capitals and symbols (Shift) included.
    relay_->write(textCommand(u"aB{|}") + "\n");
    EXPECT_EQ(typedAfterMarkers(foot, 5), "aB{|}");
    return;
  }
  std::string desktops = seatKeymap();
  ASSERT_NE(desktops, "");
  std::u32string alphabet = kBeyondUsLayout;
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    if (c != U'-') alphabet += c;
  }
  std::u32string text = mixedText(alphabet, 2000);
  relay_->write(textCommand(text) + "\n");
  EXPECT_EQ(typedAfterMarkers(foot, utf8(text).size()), utf8(text));
  EXPECT_NE(seatKeymap().find(kOwnKeymapMark), std::string::npos) << "no keymap of the relay's";
  relay_->closeInput();
  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  expectCleanEnd_ = false;
  EXPECT_EQ(keymapAfterTheRelay(), desktops);
}

// Another input source replaces the relay's keymap with the desktop's new one: the relay builds
// its own on that one before the next text, whose characters all arrive.
TEST_F(MutterTest, TextAfterTheDesktopChangedItsKeymapArrivesThroughAKeymapBuiltOnTheNewOne) {
  if (!server_->offersKeymaps()) GTEST_SKIP() << "this mutter installs no keymap of a session's";
  FootTerminal foot(server_->directory());
  ASSERT_TRUE(focusFoot(*relay_, foot)) << "the terminal got no keyboard focus";
  std::u16string before = u"\u00e9\u4e2d";
  relay_->write(textCommand(before) + "\n");
  ASSERT_EQ(typedAfterMarkers(foot, utf8(before).size()), utf8(before));
  ASSERT_TRUE(switchDesktopKeymap("de")) << "mutter took no keymap of the test's";
  // A German z is a US y; the characters of the relay's keys come with the German layout's.
  std::u16string after = u"z\u00e4\u00e9\u4e2d\U0001F44B";
  relay_->write(textCommand(after) + "\n");
  EXPECT_EQ(typedAfterMarkers(foot, utf8(before + after).size()), utf8(before + after));
}

// A stop signal ends the relay as the end of its input does: the desktop's keymap comes back.
TEST_F(MutterTest, TheDesktopHasItsKeymapBackWhenTheRelayIsStoppedBySignal) {
  if (!server_->offersKeymaps()) GTEST_SKIP() << "this mutter installs no keymap of a session's";
  std::string desktops = seatKeymap();
  ASSERT_NE(desktops, "");
  relay_->write(textCommand(u"\u00e9\u4e2d") + "\n");
  std::string during = awaitSeatKeymap(
      [](const std::string& keymap) { return keymap.find(kOwnKeymapMark) != std::string::npos; });
  ASSERT_NE(during.find(kOwnKeymapMark), std::string::npos) << "no keymap of the relay's";
  relay_->signal(SIGTERM);
  relay_->finish();
  relay_.reset();
  EXPECT_EQ(keymapAfterTheRelay(), desktops);
}

// A stop signal in the middle of a long text ends the relay within a second, the keys and buttons
// it held let go; with mutter frozen, within two seconds, letting go of nothing. Each on a mutter
// of its own, which a relay that let go of nothing may leave with a key held.
class MutterStopTest : public MutterTest, public ::testing::WithParamInterface<CompositorState> {
 protected:
  void SetUp() override {
    server_.reset();
    MutterTest::SetUp();
  }
  void TearDown() override {
    MutterTest::TearDown();
    server_.reset();
  }
};

TEST_P(MutterStopTest, AStopSignalInTheMiddleOfALongTextEndsTheRelayInTime) {
  ASSERT_TRUE(startWev(kFirstMonitor));
  std::string text = "T";
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 100000; ++i) {
    text += " " + std::to_string(static_cast<int>(alphabet[(i * 7) % alphabet.size()]));
  }
  relay_->write("B d l\nK d 160\n" + text + "\nB u l\n");
  expectStopInTime(*relay_, *wev_, GetParam(),
                   [this](int signal) { server_->signalMutter(signal); });
}

INSTANTIATE_TEST_SUITE_P(Each, MutterStopTest,
                         ::testing::Values(CompositorState::answering, CompositorState::frozen,
                                           CompositorState::behind),
                         stateName);

// Chromium takes a key's character only where it can name the key's position: the relay's keys
// for text are such keys. Where mutter installs no keymap of a session's, the layout's ASCII
// arrives exactly, every symbol on the key a person presses, and other text is refused whole.
TEST_F(MutterTest, ChromiumReceivesMixedTextIdeographsAndEverySymbolExactly) {
  REQUIRE_PROGRAMS(notInstalled({"chromium"}), "INPUT_RELAY_REQUIRE_GNOME");
  relay_->write(moveCommand(centreOf(kFirstMonitor)) + "\n");
  BrowserTextArea chromium(Browser::chromium, {"--ozone-platform=wayland"});
  ASSERT_TRUE(chromium.start()) << "Chromium did not start";
  ASSERT_TRUE(chromium.awaitKeys(*relay_)) << "Chromium got no keyboard focus";
  std::vector<std::pair<const char*, std::u32string>> texts = {
      {"ASCII", asciiWithEverySymbol(300)}};
  if (server_->offersKeymaps()) {
    texts.emplace_back("mixed text", textOfScripts(1000));
    texts.emplace_back("ideographs", distinctIdeographs(500));
  } else {
    relay_->write(textCommand(textOfScripts(1000)) + "\n");
    EXPECT_EQ(relay_->readLine().value_or("").rfind("err cannot type U+", 0), 0U);
  }
  for (const auto& [name, text] : texts) {
    relay_->write(textCommand(text) + "\nK d 27\nK u 27\n");
    std::optional<std::string> received = chromium.received();
    ASSERT_TRUE(received.has_value()) << "Chromium did not tell what it received of the " << name;
    EXPECT_EQ(*received, utf8(text)) << name;
  }
}

// Firefox takes a key's character whatever its position, emoji whole.
TEST_F(MutterTest, FirefoxReceivesTheTextsMutterTypesExactly) {
  REQUIRE_PROGRAMS(notInstalled({"firefox-esr"}), "INPUT_RELAY_REQUIRE_GNOME");
  relay_->write(moveCommand(centreOf(kFirstMonitor)) + "\n");
  BrowserTextArea firefox(Browser::firefox);
  ASSERT_TRUE(firefox.start()) << "Firefox did not start";
  ASSERT_TRUE(firefox.awaitKeys(*relay_)) << "Firefox got no keyboard focus";
  expectTheTextsTheDesktopTypes(
      *relay_, server_->offersKeymaps() ? DesktopText::everyCharacter : DesktopText::layoutOnly,
      [&firefox] { return firefox.received(); });
}

class MutterToolkitTest : public MutterTest, public ::testing::WithParamInterface<Toolkit> {};

// The toolkits' windows take what mutter types.
TEST_P(MutterToolkitTest, ReceivesTheTextsMutterTypesExactly) {
  const Toolkit& toolkit = GetParam();
  if (std::string(toolkit.program).empty()) {
    REQUIRE_PROGRAMS(std::vector<std::string>{toolkit.name}, "INPUT_RELAY_REQUIRE_GNOME");
  }
  relay_->write(moveCommand(centreOf(kFirstMonitor)) + "\n");
  TextWindow window(toolkit);
  ASSERT_TRUE(window.start()) << toolkit.name << " did not start";
  ASSERT_TRUE(window.awaitKeys(*relay_)) << toolkit.name << " got no keyboard focus";
  expectTheTextsTheDesktopTypes(
      *relay_, server_->offersKeymaps() ? DesktopText::everyCharacter : DesktopText::layoutOnly,
      [&window] { return window.received(); });
}

INSTANTIATE_TEST_SUITE_P(Toolkits, MutterToolkitTest,
                         ::testing::Values(Toolkit{"Gtk4", GTK4_TEXT_WINDOW, "GDK_BACKEND"},
                                           Toolkit{"Qt6", QT6_TEXT_WINDOW, "QT_QPA_PLATFORM"}),
                         [](const ::testing::TestParamInfo<Toolkit>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(MutterTest, ATerminalReceivesTwoThousandCharactersOfTheLayoutExactly) {
  std::u16string text = textOf(alphabetWith(u""), 2000);
  EXPECT_EQ(typeIntoFoot(*relay_, server_->directory(), text), utf8(text));
}

class GermanMutterTest : public MutterTest {
 protected:
  KeyboardLayout layout() const override { return KeyboardLayout::german; }
};

// German letters and signs on Shift and AltGr; ^ and ` are dead keys there.
constexpr const char16_t* kGermanLetters =
    u"\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00df\u00a7"
    u"\u20ac\u00b5\u00b2\u00b3@\u00ac";

TEST_F(GermanMutterTest, ATerminalReceivesTwoThousandCharactersOfTheLayoutExactly) {
  std::u16string text = textOf(alphabetWith(kGermanLetters, u"^`"), 2000);
  EXPECT_EQ(typeIntoFoot(*relay_, server_->directory(), text), utf8(text));
}

// On the fourth level of the key (Shift and AltGr), which mutter cannot reach: the degree sign of
// the 0 key (mutter finds it there before the Shift level of the key left of 1), the inverted
// question mark; and a letter of another layout. Mutter that takes the relay's keymaps types them
// through keys of their own; older mutter would type them wrong, and they are refused whole.
TEST_F(GermanMutterTest, CharactersMutterWouldTypeWrongAreTypedByKeysOfTheirOwnOrRefusedWhole) {
  if (server_->offersKeymaps()) {
    std::u16string text = u"a\u00b0\u00bfa\u00e4\u00e9";
    EXPECT_EQ(typeIntoFoot(*relay_, server_->directory(), text), utf8(text));
    return;
  }
  FootTerminal foot(server_->directory());
  ASSERT_TRUE(focusFoot(*relay_, foot)) << "the terminal got no keyboard focus";
  struct Case {
    std::u16string text;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {u"a\u00b0", "err cannot type U+00B0"},
      {u"\u00bfa", "err cannot type U+00BF"},
      {u"\u00e4\u00e9", "err cannot type U+00E9"},
  };
  for (const Case& c : cases) {
    relay_->write(textCommand(c.text) + "\n");
    EXPECT_EQ(relay_->readLine(), c.reply);
  }
  // Nothing of the refused lines arrives before what comes after them.
  relay_->write(textCommand(u"ok") + "\n");
  EXPECT_EQ(typedAfterMarkers(foot, 2), "ok");
}

}  // namespace

}  // namespace input_relay::gnome_test
