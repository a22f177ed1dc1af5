// The relay on a real wlroots compositor: headless sway or labwc, observed by wev (pointer,
// buttons, axes, keys and their modifier state) and by a terminal, foot, whose shell copies what is
// typed into a file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/wlroots/wayland_harness.h"

namespace input_relay::wayland_test {

namespace {

using namespace std::string_literals;

class WaylandTest : public WevTest {
 protected:
  WaylandTest() : WevTest(kSectionSignMarker) {}

  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_WAYLAND");
    if (!server_) server_ = WlrootsServer::start();
    ASSERT_NE(server_, nullptr) << nameOf(compositorUnderTest()) << " could not be started";
    server_->reachFromHere();
    startRelay();
  }

  // wev, once it has the keyboard focus.
  void startWev() {
    wev_ = std::make_unique<Wev>();
    ASSERT_TRUE(wev_->until("wl_keyboard", "enter")) << "wev got no keyboard focus";
    // The pointer, wherever an earlier test left it, enters wev's window only when it moves.
    play("M 1 1");
  }

  static std::unique_ptr<WlrootsServer> server_;
};

std::unique_ptr<WlrootsServer> WaylandTest::server_;

TEST_F(WaylandTest, MovesLandWhereAskedToTheFractionThatTheProtocolCarries) {
  startWev();
  // The wire carries positions in 1/256 of a pixel. The last pixel of the output is the
  // compositor's to clamp (labwc 0.20 puts the pointer on its whole pixel): the edge has a test
  // of its own.
  const std::vector<Point> targets = {
      {512.5, 384.25}, {0, 0}, {1022.5, 766.75}, {100.125, 200.625}, {3, 700}};
  for (const Point& target : targets) {
    std::ostringstream command;
    command << "M " << target.x << " " << target.y;
    std::optional<Point> point = lastPoint(play(command.str()));
    ASSERT_TRUE(point) << command.str();
    EXPECT_EQ(point->x, target.x) << command.str();
    EXPECT_EQ(point->y, target.y) << command.str();
  }
}

TEST_F(WaylandTest, MovesBeyondTheOutputsStopAtTheirEdge) {
  startWev();
  // The compositor keeps the pointer on the output, within its last pixel: on the last whole one
  // (sway 1.7) or a fraction short of the edge (sway 1.10 and later: 1023.996).
  auto expectOnLastPixel = [](double at, int size) {
    EXPECT_GE(at, size - 1);
    EXPECT_LT(at, size);
  };
  std::optional<Point> point = lastPoint(play("M -40 5000"));
  ASSERT_TRUE(point);
  EXPECT_EQ(point->x, 0);
  expectOnLastPixel(point->y, kOutputHeight);
  point = lastPoint(play("M 1050.5 -3"));
  ASSERT_TRUE(point);
  expectOnLastPixel(point->x, kOutputWidth);
  EXPECT_EQ(point->y, 0);
}

struct ButtonCase {
  const char* name;
  int code;  // Linux's BTN_LEFT, BTN_RIGHT, BTN_MIDDLE
};

class WaylandButtonTest : public WaylandTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(WaylandButtonTest, PressAndReleaseArriveAsThatButtonWhereThePointerWasMoved) {
  startWev();
  std::string button = GetParam().name;
  std::vector<WevEvent> events = play("M 300.5 200\nB d " + button + "\nB u " + button);
  std::vector<WevEvent> buttons = named(events, "wl_pointer", "button");
  ASSERT_EQ(buttons.size(), 2U);
  EXPECT_EQ(buttons[0].number("button"), GetParam().code);
  EXPECT_EQ(buttons[0].number("state"), 1);
  EXPECT_EQ(buttons[1].number("button"), GetParam().code);
  EXPECT_EQ(buttons[1].number("state"), 0);
  std::optional<Point> point = lastPoint(events);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->x, 300.5);
}

INSTANTIATE_TEST_SUITE_P(EachButton, WaylandButtonTest,
                         ::testing::Values(ButtonCase{"l", 0x110}, ButtonCase{"r", 0x111},
                                           ButtonCase{"m", 0x112}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WaylandTest, ADragMovesThePointerWhileTheButtonIsHeld) {
  startWev();
  std::vector<WevEvent> events = play("M 100 100\nB d l\nM 200 150\nB u l");
  std::vector<std::string> order;
  for (const WevEvent& event : events) {
    if (event.interface != "wl_pointer") continue;
    if (event.name == "button") order.push_back(event.number("state") == 1 ? "down" : "up");
    if (event.name == "motion" && !order.empty() && order.back() == "down") {
      std::optional<Point> point = pointOf(event);
      ASSERT_TRUE(point);
      EXPECT_EQ(point->x, 200);
      EXPECT_EQ(point->y, 150);
      order.emplace_back("move");
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"down", "move", "up"}));
}

// The events of the two devices arrive in the order of their lines, though the lines come at
// once: a click that focuses a window is in effect before the text after it. (Inside the output's
// middle, where every compositor's first window lies.)
TEST_F(WaylandTest, ClicksAndTextWrittenAtOnceArriveInTheOrderOfTheirLines) {
  startWev();
  std::string commands;
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) {
    commands += "M " + std::to_string(500 + 10 * i) + " " + std::to_string(300 + 10 * i) +
                "\nB d l\nB u l\nT " + std::to_string('a' + i) + "\n";
    expected.insert(expected.end(),
                    {"move", "down", "up", "key " + std::string(1, static_cast<char>('a' + i))});
  }
  commands += "M 420 320\nT 122";
  expected.insert(expected.end(), {"move", "key z"});
  std::vector<std::string> order;
  for (const WevEvent& event : play(commands)) {
    bool move = event.name == "motion" || event.name == "enter";
    if (event.interface == "wl_pointer" && move) {
      // The pointer entering the window and moving in it: one move.
      if (order.empty() || order.back() != "move") order.emplace_back("move");
    } else if (event.interface == "wl_pointer" && event.name == "button") {
      order.emplace_back(event.number("state") == 1 ? "down" : "up");
    } else if (event.interface == "wl_keyboard" && event.name == "key" &&
               event.number("state") == 1) {
      order.push_back("key " + event.utf8());
    }
  }
  EXPECT_EQ(order, expected);
}

TEST_F(WaylandTest, ScrollsArriveInPixelsWithWholeStepsAndRemaindersCarried) {
  startWev();
  // wl_pointer's vertical axis is 0 and grows downwards, its horizontal axis 1 grows rightwards;
  // the relay's wheel values grow up and (after the sign of W's second number) right.
  struct Step {
    const char* command;
    int axis;
    double value;
    std::optional<int> discrete;
  };
  const std::vector<Step> steps = {
      {"W 120 0", 0, -100, -1},
      {"W -120 0", 0, 100, 1},
      {"W 0 120", 1, 100, 1},
      {"W 0 -240", 1, -200, -2},
      {"W 60 0", 0, -50, std::nullopt},
      // The half step left over from the line before makes this one whole.
      {"W 60 0", 0, -50, -1},
  };
  for (const Step& step : steps) {
    std::vector<Axis> axes = axesOf(play(step.command));
    ASSERT_EQ(axes.size(), 1U) << step.command;
    EXPECT_EQ(axes[0].axis, step.axis) << step.command;
    EXPECT_EQ(axes[0].value, step.value) << step.command;
    EXPECT_EQ(axes[0].discrete, step.discrete) << step.command;
  }
}

struct ModifierCase {
  int code;
  const char* modifier;  // as wev names it
};

class WaylandModifierTest : public WaylandTest,
                            public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(WaylandModifierTest, KeysAndClicksCarryTheLatchedModifierInTheKeyboardState) {
  startWev();
  std::string code = std::to_string(GetParam().code);
  // 65 is the key A, wev numbers keys as xkbcommon does (the evdev code plus 8); the text between
  // the key and the click is typed with a state of its own.
  std::vector<WevEvent> events =
      play("K d " + code + "\nK d 65\nK u 65\nT 104\nB d l\nB u l\nK u " + code);
  std::string state;
  std::optional<std::string> stateAtA;
  std::optional<std::string> stateAtClick;
  for (const WevEvent& event : events) {
    if (event.interface == "wl_keyboard" && event.name == "modifiers") state = event.depressed();
    if (event.interface == "wl_keyboard" && event.name == "key" && event.number("key") == 30 + 8 &&
        event.number("state") == 1) {
      stateAtA = state;
    }
    if (event.interface == "wl_pointer" && event.name == "button" && event.number("state") == 1) {
      stateAtClick = state;
    }
  }
  ASSERT_TRUE(stateAtA) << "no press of A";
  EXPECT_EQ(*stateAtA, GetParam().modifier);
  ASSERT_TRUE(stateAtClick) << "no click";
  EXPECT_EQ(*stateAtClick, GetParam().modifier);
  EXPECT_EQ(state, "") << "the modifier was not let go";
}

INSTANTIATE_TEST_SUITE_P(EachModifier, WaylandModifierTest,
                         ::testing::Values(ModifierCase{160, "Shift"}, ModifierCase{162, "Control"},
                                           ModifierCase{164, "Mod1"}, ModifierCase{91, "Mod4"}),
                         [](const auto& param) { return std::string(param.param.modifier); });

TEST_F(WaylandTest, TextOfAnyCharacterArrivesAsKeysThatTypeIt) {
  startWev();
  // Keys of the layout (h, and H through Shift), a Latin letter the US layout lacks, an ideograph
  // and an emoji, typed with Shift latched, which only the added keys keep.
  std::vector<WevEvent> events =
      play("K d 160\n" + textCommand(u"hH\u00e9\u4e2d\U0001F600") + "\nK u 160");
  EXPECT_EQ(typedText(events), "hH\u00e9\u4e2d\U0001F600");
}

// Characters that would arrive as nothing are refused, the line whole, before anything of it is
// typed: those without a keysym (surrogates without their pair, and noncharacters where xkbcommon
// gives them none) and U+0000, whose keysym clients translate to no text. Controls and
// private-use characters do arrive.
TEST_F(WaylandTest, TextWithACharacterThatWouldArriveAsNothingIsRefusedWhole) {
  startWev();
  struct Case {
    std::u16string text;
    std::string reply;
    std::string typed;
  };
  // xkbcommon 1.13 and later give noncharacters keysyms, which clients turn back into them.
  auto noncharacter = [](const std::u16string& text, char32_t c, const std::string& typed) {
    if (xkb_utf32_to_keysym(c) != XKB_KEY_NoSymbol) return Case{text, "", typed};
    std::ostringstream reply;
    reply << "err cannot type U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
    return Case{text, reply.str(), ""};
  };
  const Case cases[] = {
      {u"H\0i"s, "err cannot type U+0000", ""},
      noncharacter(u"\uFFFF", 0xFFFF, "\uFFFF"),
      noncharacter(u"Hi\U0010FFFF", 0x10FFFF, "Hi\U0010FFFF"),
      noncharacter(u"\uFDD0", 0xFDD0, "\uFDD0"),
      {std::u16string(1, 0xD800), "err cannot type U+D800", ""},
      {u"H" + std::u16string(1, 0xD83D) + u"A", "err cannot type U+D83D", ""},
      {u"\x01\b\u0085\uE000\U000F0000", "", "\x01\b\u0085\uE000\U000F0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(textCommand(c.text));
    EXPECT_EQ(typedText(play(textCommand(c.text))), c.typed);
    if (!c.reply.empty()) {
      EXPECT_EQ(relay_->readLine(), c.reply);
    }
  }
}

// Mixed text as people type it: mostly ASCII, some accented Latin, CJK and emoji, from a fixed
// sequence of numbers (splitmix64).
std::u32string mixedText(size_t length) {
  NumberSequence numbers(13);
  auto next = [&numbers](uint64_t bound) { return numbers.below(bound); };
  std::u32string text;
  while (text.size() < length) {
    uint64_t kind = next(100);
    if (kind < 10) {
      text += static_cast<char32_t>(0x1F600 + next(0x50));
    } else if (kind < 20) {
      text += static_cast<char32_t>(0x4E00 + next(0x5000));
    } else if (kind < 35) {
      text += static_cast<char32_t>(0xC0 + next(0x40));
    } else {
      text += static_cast<char32_t>(0x20 + next(0x5F));
    }
  }
  return text;
}

TEST_F(WaylandTest, ATerminalReceivesTwoThousandMixedCharactersExactly) {
  FootTerminal foot(server_->runtimeDir());
  ASSERT_TRUE(foot.started());
  // The terminal types nothing until it has the keyboard focus: a character that the text does not
  // hold, typed until it arrives, shows that it has.
  std::string probe = "\u00a7";
  std::string arrived;
  for (int attempt = 0; attempt < 100 && arrived.empty(); ++attempt) {
    relay_->write("T 167\n");
    arrived = foot.typed(1, std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(arrived.empty()) << "the terminal got no keyboard focus";
  std::u32string text = mixedText(2000);
  relay_->write(textCommand(utf16(text)) + "\n");
  std::string expected = utf8(text);
  std::string typed = foot.typed(arrived.size() + expected.size());
  // The probes may still be arriving when the text is sent; the text comes whole after them.
  size_t probes = 0;
  while (typed.compare(probes, probe.size(), probe) == 0) probes += probe.size();
  EXPECT_GT(probes, 0U);
  EXPECT_EQ(typed.substr(probes), expected);
}

// The relay called from a shell, once per call as scripts call it: each call's virtual keyboard
// types into the terminal, in order, and a refused call types nothing.
TEST_F(WaylandTest, ActionsFromAShellArriveInTheTerminalInOrder) {
  FootTerminal foot(server_->runtimeDir());
  ASSERT_TRUE(foot.started());
  std::string arrived;
  for (int attempt = 0; attempt < 100 && arrived.empty(); ++attempt) {
    ShellCall probe = callFromShell(RELAY_BINARY, {"type", "\u00a7"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    arrived = foot.typed(1, std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(arrived.empty()) << "the terminal got no keyboard focus";
  auto expectDone = [](const std::vector<std::string>& actions, const std::string& input = "") {
    ShellCall call = callFromShell(RELAY_BINARY, actions, input);
    EXPECT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(call.out, "");
    EXPECT_EQ(call.err, "");
  };
  const std::string text = "caf\u00e9 \u2615 \u4e2d\u6587 \U0001f44b $%^&";
  expectDone({"type", text});
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"frobnicate"},
        std::vector<std::string>{"type", "abc", "key", "ctrl+nosuchkey"}}) {
    ShellCall call = callFromShell(RELAY_BINARY, refused);
    EXPECT_EQ(call.status, 2);
    EXPECT_EQ(call.out, "");
    EXPECT_EQ(call.err.rfind("input-relay: ", 0), 0U) << call.err;
  }
  // A line feed is typed as Enter, which the terminal in raw mode reads as a carriage return.
  expectDone({"type", "-"}, "h\u00e9llo\nw\u00f6rld");
  expectDone({"key", "shift+a", "key", "ctrl+c"});
  expectDone({"type", "x", "key", "Return", "type", "y"});
  std::string expected = text + "h\u00e9llo\rw\u00f6rld" + "A\x03" + "x\ry";
  std::string typed = foot.typed(arrived.size() + expected.size());
  // Probes may still be arriving after the first; the actions' text comes whole after them.
  size_t probes = 0;
  while (typed.compare(probes, arrived.size(), arrived) == 0) probes += arrived.size();
  EXPECT_EQ(typed.substr(probes), expected);
}

TEST_F(WaylandTest, AMoveFromAShellPutsThePointerThere) {
  startWev();
  ShellCall call = callFromShell(RELAY_BINARY, {"move", "123", "45"});
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(call.out + call.err, "");
  std::optional<Point> point = lastPoint(play(""));
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, (Point{123, 45}));
}

// The tests that change the compositor's settings through sway's commands, which labwc lacks.
#define REQUIRE_SWAY_COMMANDS()                                                                  \
  do {                                                                                           \
    if (server_->compositor() != Compositor::sway) {                                             \
      GTEST_SKIP() << "changed through sway's commands, which " << nameOf(server_->compositor()) \
                   << " does not take";                                                          \
    }                                                                                            \
  } while (false)

// Tests that change the compositor's settings, freeze it or end it: each on a compositor of its
// own.
class WaylandChangeTest : public WaylandTest {
 protected:
  void SetUp() override {
    server_.reset();
    WaylandTest::SetUp();
  }
  void TearDown() override {
    WaylandTest::TearDown();
    server_.reset();
  }
};

// sway gives every keyboard, the relay's virtual one too, the configured keymap again on a reload
// and on any change of keyboard settings: the relay's keys by position and its text, including a
// character bound to a key of its own before the change, stay exact afterwards.
TEST_F(WaylandChangeTest, KeysAndTextStayExactWhenTheCompositorReappliesItsKeyboardSettings) {
  REQUIRE_SWAY_COMMANDS();
  startWev();
  ASSERT_EQ(typedText(play("K d 89\nK u 89\nT 233")), "y\u00e9");
  for (const char* change :
       {"reload", "input type:keyboard xkb_layout ru", "input type:keyboard repeat_rate 30"}) {
    SCOPED_TRACE(change);
    ASSERT_TRUE(server_->command(change));
    EXPECT_EQ(typedText(play("K d 89\nK u 89\nT 104 105 233")), "yhi\u00e9");
  }
}

// A scale and a new output change where logical coordinates lie; the first move after them lands
// where the outputs are now.
TEST_F(WaylandChangeTest, TheFirstMoveAfterAnOutputChangeUsesTheNewOutputs) {
  REQUIRE_SWAY_COMMANDS();
  startWev();
  ASSERT_TRUE(server_->command("output HEADLESS-1 scale 2"));
  ASSERT_TRUE(server_->command("create_output"));
  std::optional<Point> point = lastPoint(play("M 300 200"));
  ASSERT_TRUE(point);
  EXPECT_EQ(point->x, 300);
  EXPECT_EQ(point->y, 200);
}

// sway keeps a virtual device's press, and the grab that comes with it, after the device is gone:
// the relay lets go of its buttons and keys as it ends, by the end of its input or a stop signal.
enum class Ending : uint8_t { endOfInput, stopSignal };

class WaylandEndingTest : public WaylandChangeTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(WaylandEndingTest, LetsGoOfHeldButtonsAndKeys) {
  startWev();
  play("M 100 100\nB d l\nK d 160\nK d 65");
  if (GetParam() == Ending::stopSignal) relay_->signal(SIGTERM);
  EXPECT_EQ(relay_->finish(),
            std::make_pair(std::string(), GetParam() == Ending::stopSignal ? 128 + SIGTERM : 0));
  std::vector<std::string> released;
  while (released.size() < 3) {
    std::optional<WevEvent> event = wev_->next();
    if (!event) break;
    bool button = event->interface == "wl_pointer" && event->name == "button";
    bool key = event->interface == "wl_keyboard" && event->name == "key";
    if ((button || key) && event->number("state") == 0) {
      double code = *event->number(button ? "button" : "key");
      released.push_back(event->name + " " + std::to_string(static_cast<int>(code)));
    }
  }
  std::sort(released.begin(), released.end());
  // BTN_LEFT, and the keys of A and left Shift as XKB numbers them (evdev's plus 8).
  EXPECT_EQ(released, (std::vector<std::string>{"button 272", "key 38", "key 50"}));
}

INSTANTIATE_TEST_SUITE_P(Each, WaylandEndingTest,
                         ::testing::Values(Ending::endOfInput, Ending::stopSignal),
                         [](const auto& test) {
                           return test.param == Ending::endOfInput ? "EndOfInput" : "StopSignal";
                         });

// A stop signal in the middle of a long text ends the relay within a second, the keys and buttons
// it held let go; with the compositor frozen, within two seconds, letting go of nothing.
class WaylandStopTest : public WaylandChangeTest,
                        public ::testing::WithParamInterface<CompositorState> {};

TEST_P(WaylandStopTest, AStopSignalInTheMiddleOfALongTextEndsTheRelayInTime) {
  startWev();
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += static_cast<char16_t>(0x4E00 + i);
  relay_->write("M 100 100\nB d l\nK d 160\n" + textCommand(text) + "\nB u l\n");
  expectStopInTime(*relay_, *wev_, GetParam(), [](int signal) { server_->signal(signal); });
}

INSTANTIATE_TEST_SUITE_P(Each, WaylandStopTest,
                         ::testing::Values(CompositorState::answering, CompositorState::frozen,
                                           CompositorState::behind),
                         stateName);

// A window open before relays that come and go one after another gets the moves, clicks and keys
// of each: on a seat without devices of its own, the pointer and keyboard come and go with every
// relay, and the window asks for them anew each time (under cage, only after the relay's first
// events, unless the relay gives it the time).
class WaylandRestartTest : public WaylandChangeTest {
 protected:
  // A compositor of its own, and no relay yet.
  void SetUp() override {
    server_.reset();
    REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_WAYLAND");
    server_ = WlrootsServer::start();
    ASSERT_NE(server_, nullptr) << nameOf(compositorUnderTest()) << " could not be started";
    server_->reachFromHere();
  }
};

TEST_F(WaylandRestartTest, AWindowOpenBeforeRelaysInTurnGetsTheInputOfEach) {
  // labwc 0.20, at times, gives the window's new keyboard its focus only after a later relay's
  // first keys (their serials come before the keyboard's enter), however long the relay waits.
  if (server_->compositor() == Compositor::labwc) {
    GTEST_SKIP() << "labwc at times focuses a window's new keyboard after the relay's first keys";
  }
  // The window opens on a seat without devices, as a kiosk's one application does.
  wev_ = std::make_unique<Wev>();
  for (int relay = 1; relay <= 3; ++relay) {
    SCOPED_TRACE("relay " + std::to_string(relay));
    startRelay();
    // A key of the layout marks the end: the window may apply another keyboard's keymap.
    std::vector<WevEvent> events = wev_->play(
        *relay_, "M " + std::to_string(100 + relay) + " 200\nB d l\nB u l\nK d 65\nK u 65",
        kF12Marker);
    EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
    std::optional<Point> point = lastPoint(events);
    ASSERT_TRUE(point) << "no motion";
    EXPECT_EQ(*point, (Point{100.0 + relay, 200}));
    std::vector<WevEvent> buttons = named(events, "wl_pointer", "button");
    ASSERT_GE(buttons.size(), 2U) << "no click";
    EXPECT_EQ(buttons.front().number("state"), 1);
    EXPECT_EQ(buttons.back().number("state"), 0);
    EXPECT_NE(typedText(events).find('a'), std::string::npos) << "no key";
    // wev keeps every keyboard it was given, and prints a key once for each: what is left of
    // this relay's is read before the next one starts.
    while (wev_->next(std::chrono::milliseconds(300))) {
    }
  }
}

// The line that finds the compositor gone is answered like every line after it, and nothing of
// the libraries' reaches standard error; also when what the compositor sent last waits unread
// ahead of its hang-up: the news of another relay gone (labwc announces the seat's devices
// again), and on sway an output's new scale.
TEST_F(WaylandChangeTest, ALostCompositorIsReportedForEveryLine) {
  const std::string errors = server_->runtimeDir() + "/relay-errors";
  Process relay({RELAY_BINARY}, errors);
  ASSERT_EQ(relay.readLine(), "ready");
  if (server_->compositor() == Compositor::sway) {
    ASSERT_TRUE(server_->command("output HEADLESS-1 scale 2"));
  }
  // Its last round trip is answered once the compositor has sent the other relay all before.
  ASSERT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  server_->signal(SIGKILL);
  // Gone once its socket no longer answers a client.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  relay.write("M 20 20\nK d 65\nT 104\n");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string("err could not make the event\n"
                                                       "err could not make the event\n"
                                                       "err could not make the event\n"),
                                           0));
  EXPECT_EQ(contents(errors), "");
}

// A layout that does not compile leaves the compositor unchosen, and the library's complaints
// off standard error.
TEST_F(WaylandChangeTest, ALayoutThatDoesNotCompileIsNotReportedOnStandardError) {
  const std::string errors = server_->runtimeDir() + "/relay-errors";
  setenv("XKB_DEFAULT_LAYOUT", "no-such-layout-anywhere", 1);
  unsetenv("DISPLAY");
  Process relay({RELAY_BINARY}, errors);
  unsetenv("XKB_DEFAULT_LAYOUT");
  EXPECT_EQ(relay.readLine(), "ready");
  EXPECT_EQ(relay.readLine(), "err not-trusted");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
  EXPECT_EQ(contents(errors), "");
}

// --check where the compositor lacks what the relay needs says what it lacks first, and how to
// enable it where the compositor can: Weston without a seat lacks the protocols before the seat;
// Mir offers them when told. (In the default run only: the compositors are the same in every run.)
TEST(WaylandCheck, SaysWhatTheCompositorLacksFirstAndHowToEnableIt) {
  if (std::getenv("INPUT_RELAY_WAYLAND_COMPOSITOR") != nullptr) {
    GTEST_SKIP() << "checked in the run on sway";
  }
  struct Case {
    Compositor compositor;
    Offer offer;
    std::vector<std::string> expected;
    std::string absent;
  };
  const Case cases[] = {
      {Compositor::weston,
       Offer::noSeat,
       {"wlroots: passed over: the compositor offers no zwlr_virtual_pointer_manager_v1",
        "zwp_virtual_keyboard_manager_v1", "kde: passed over: the compositor offers no fake input"},
       "seat"},
      {Compositor::mir,
       Offer::asInstalled,
       {"wlroots: passed over: the compositor is Mir",
        "--add-wayland-extensions=zwlr_virtual_pointer_manager_v1:"
        "zwp_virtual_keyboard_manager_v1"},
       "not built on wlroots"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(nameOf(test.compositor));
    // Only unstable carries Mir; Xvfb is its output.
    const char* program = test.compositor == Compositor::mir ? "miriway" : "weston";
    if (!installed(program) || !installed("Xvfb")) continue;
    std::unique_ptr<WlrootsServer> server = WlrootsServer::start(test.compositor, test.offer);
    ASSERT_NE(server, nullptr) << nameOf(test.compositor) << " could not be started";
    unsetenv("DISPLAY");
    Process relay({RELAY_BINARY, "--check"});
    auto [out, status] = relay.finish();
    EXPECT_EQ(status, 1) << out;
    for (const std::string& part : test.expected) {
      EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
    }
    EXPECT_EQ(out.find(test.absent), std::string::npos) << out;
  }
}

TEST(WaylandChoice, WithoutACompositorOrAnXServerTheRelayIsNotTrusted) {
  setenv("WAYLAND_DISPLAY", "input-relay-no-such-compositor", 1);
  unsetenv("DISPLAY");
  Process relay({RELAY_BINARY});
  EXPECT_EQ(relay.readLine(), "ready");
  EXPECT_EQ(relay.readLine(), "err not-trusted");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

}  // namespace

}  // namespace input_relay::wayland_test
