// The relay against a real X server: Xvfb, with our test client showing what X clients receive.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

// The key whose events mark the end of what a command stream produced: F20, which no test uses
// otherwise, at its evdev code 190.
constexpr const char* kMarkerCommands = "K d 131\nK u 131\n";
constexpr int64_t kMarkerKeycode = 198;

// Modifier bits of an event's state.
constexpr int64_t kShiftMask = 1 << 0;
constexpr int64_t kControlMask = 1 << 2;
constexpr int64_t kMod1Mask = 1 << 3;  // Alt
constexpr int64_t kMod4Mask = 1 << 6;  // Super

// What one client line says, in a form that reads well in a failed comparison.
std::string describe(const ClientEvent& event) {
  std::string line = event.kind;
  if (event.fields.count("x") != 0) {
    line += " " + event.fields.at("x") + "," + event.fields.at("y");
  }
  if (event.fields.count("button") != 0) line += " b" + event.fields.at("button");
  if (event.fields.count("keycode") != 0) line += " k" + event.fields.at("keycode");
  if (event.fields.count("state") != 0) line += " " + event.fields.at("state");
  return line;
}

// Keymap notices left out: the server sends one whenever input starts to come from another device.
std::vector<std::string> describeAll(const std::vector<ClientEvent>& events) {
  std::vector<std::string> lines;
  for (const ClientEvent& event : events) {
    if (event.kind != "mapping") lines.push_back(describe(event));
  }
  return lines;
}

std::vector<ClientEvent> ofKinds(const std::vector<ClientEvent>& events,
                                 const std::vector<std::string>& kinds) {
  std::vector<ClientEvent> chosen;
  for (const ClientEvent& event : events) {
    for (const std::string& kind : kinds) {
      if (event.kind == kind) chosen.push_back(event);
    }
  }
  return chosen;
}

std::string typedText(const std::vector<ClientEvent>& events) {
  std::string text;
  for (const ClientEvent& event : ofKinds(events, {"keypress"})) text += event.text();
  return text;
}

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(notInstalled({"Xvfb"}), "INPUT_RELAY_REQUIRE_XVFB");
    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr) << "no Xvfb server could be started";
    setenv("DISPLAY", server_->display().c_str(), 1);
    connection_ = std::make_unique<XConnection>(server_->display());
    ASSERT_TRUE(connection_->open());
    client_ = std::make_unique<Process>(std::vector<std::string>{X11_CLIENT_BINARY});
    ASSERT_EQ(client_->readLine(), "ready");
    keymapBefore_ = connection_->keymap();
    relay_ = startRelay();
    ASSERT_TRUE(relay_);
  }

  // A relay that has said "ready" and made its claims on keycodes; none if it did not start.
  std::unique_ptr<Process> startRelay() {
    auto relay = std::make_unique<Process>(std::vector<std::string>{RELAY_BINARY});
    if (relay->readLine() != "ready") return nullptr;
    // The keymap notices of the relay's claims on keycodes are no test's concern.
    play("", *relay);
    return relay;
  }

  void TearDown() override {
    // Every command of every test is well formed: the relay answers none, and ends cleanly.
    if (relay_ && relay_->running()) {
      EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
    }
    relay_.reset();
    client_.reset();
    connection_.reset();
    server_.reset();
  }

  // Hands `commands` (lines) to the relay and returns what the client received of them: its
  // lines up to the marker key, which goes the same way after them.
  std::vector<ClientEvent> play(const std::string& commands) { return play(commands, *relay_); }
  std::vector<ClientEvent> play(const std::string& commands, Process& relay) {
    relay.write(commands + "\n" + kMarkerCommands);
    std::vector<ClientEvent> events;
    while (std::optional<std::string> line = client_->readLine()) {
      ClientEvent event = ClientEvent::parse(*line);
      if (event.number("keycode") == kMarkerKeycode) {
        if (event.kind == "keyrelease") return events;
        continue;
      }
      events.push_back(event);
    }
    ADD_FAILURE() << "the client saw no marker after: " << commands;
    return events;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XConnection> connection_;
  std::vector<uint64_t> keymapBefore_;  // before the relay started
  std::unique_ptr<Process> client_;
  std::unique_ptr<Process> relay_;
};

TEST_F(X11Test, MovesLandWhereAsked) {
  struct Move {
    const char* command;
    int x;
    int y;
  };
  const Move moves[] = {
      {"M 10 20", 10, 20},
      {"M 500.4 300.6", 500, 301},
      {"M 20.5 -0.5", 21, 0},  // halves round away from zero; just off the screen is its edge
      {"M -50 5", 0, 5},
      {"M 5000 700", kScreenWidth - 1, 700},
      {"M 1e300 -1e300", kScreenWidth - 1, 0},
      {"M 7 1e300", 7, kScreenHeight - 1},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.command);
    std::string at = std::to_string(move.x) + "," + std::to_string(move.y);
    EXPECT_EQ(describeAll(play(move.command)), std::vector<std::string>{"motion " + at + " 0x0"});
    EXPECT_EQ(connection_->pointer(), std::make_pair(move.x, move.y));
  }
}

TEST_F(X11Test, TheRelayStartsWhereThePointerIs) {
  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  connection_->warpPointer(300, 400);
  relay_ = std::make_unique<Process>(std::vector<std::string>{RELAY_BINARY});
  ASSERT_EQ(relay_->readLine(), "ready");
  // The warp's own motion, then the click where it left the pointer, with no move of the relay's.
  EXPECT_EQ(describeAll(play("B d l\nB u l")),
            (std::vector<std::string>{"motion 300,400 0x0", "buttonpress 300,400 b1 0x0",
                                      "buttonrelease 300,400 b1 0x100"}));
}

TEST_F(X11Test, DragsArriveAsMotionWithTheButtonHeld) {
  struct Drag {
    const char* button;
    const char* number;
    const char* heldState;
  };
  for (const Drag& drag :
       {Drag{"l", "1", "0x100"}, Drag{"r", "3", "0x400"}, Drag{"m", "2", "0x200"}}) {
    SCOPED_TRACE(drag.button);
    std::string button = drag.button;
    std::vector<ClientEvent> events =
        play("M 100 100\nB d " + button + "\nM 150 120\nM 160 130\nB u " + button);
    std::string b = std::string(" b") + drag.number;
    std::string held = drag.heldState;
    EXPECT_EQ(describeAll(events),
              (std::vector<std::string>{"motion 100,100 0x0", "buttonpress 100,100" + b + " 0x0",
                                        "motion 150,120 " + held, "motion 160,130 " + held,
                                        "buttonrelease 160,130" + b + " " + held}));
  }
}

TEST_F(X11Test, DoubleClickArrivesAsTwoPressReleasePairs) {
  EXPECT_EQ(
      describeAll(play("M 200 200\nB d l\nB u l\nB d l\nB u l")),
      (std::vector<std::string>{"motion 200,200 0x0", "buttonpress 200,200 b1 0x0",
                                "buttonrelease 200,200 b1 0x100", "buttonpress 200,200 b1 0x0",
                                "buttonrelease 200,200 b1 0x100"}));
}

TEST_F(X11Test, AButtonActsWhereTheRelayPutThePointer) {
  play("M 200 200");
  // Someone moves the pointer by hand.
  connection_->warpPointer(50, 60);
  EXPECT_EQ(
      describeAll(play("B d r\nB u r")),
      (std::vector<std::string>{"motion 50,60 0x0", "motion 200,200 0x0",
                                "buttonpress 200,200 b3 0x0", "buttonrelease 200,200 b3 0x400"}));
}

TEST_F(X11Test, ScrollsArriveAsWheelButtonsWithRemaindersCarried) {
  struct Step {
    const char* command;
    std::vector<std::string> buttons;  // one entry per press and release pair
  };
  const Step steps[] = {
      {"W 120 0", {"b4"}},                        // up
      {"W -120 0", {"b5"}}, {"W 0 120", {"b7"}},  // right: the relay has turned it into -100 pixels
      {"W 0 -120", {"b6"}}, {"W 240 -240", {"b4", "b4", "b6", "b6"}},
      {"W 60 0", {}},                         // 50 pixels
      {"W 60 0", {"b4"}},   {"W 0 -36", {}},  // 30 pixels each
      {"W 0 -36", {}},      {"W 0 -48", {"b6"}},
      {"W -60 0", {}},      {"W 120 0", {}},  // -50 + 100: half a notch up
      {"W 60 0", {"b4"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    std::vector<ClientEvent> events = ofKinds(play(step.command), {"buttonpress", "buttonrelease"});
    std::vector<std::string> pairs;
    for (size_t i = 0; i + 1 < events.size(); i += 2) {
      EXPECT_EQ(events[i].kind, "buttonpress");
      EXPECT_EQ(events[i + 1].kind, "buttonrelease");
      EXPECT_EQ(events[i].number("button"), events[i + 1].number("button"));
      pairs.push_back("b" + events[i].fields["button"]);
    }
    EXPECT_EQ(events.size(), 2 * pairs.size());
    EXPECT_EQ(pairs, step.buttons);
  }
}

TEST_F(X11Test, AHugeScrollIsCutShort) {
  // 2147483647 pixels, which would be 21 million notches.
  std::vector<ClientEvent> events = ofKinds(play("W 2576980376 0"), {"buttonpress"});
  EXPECT_EQ(events.size(), 10000U);
  EXPECT_EQ(events.back().number("button"), 4);
  // The notches beyond the limit are dropped, not carried over; the 47 pixels short of a notch
  // are: with 50 and then 3 more, they make one.
  EXPECT_TRUE(ofKinds(play("W 60 0"), {"buttonpress"}).empty());
  EXPECT_EQ(ofKinds(play("W 4 0"), {"buttonpress"}).size(), 1U);
}

TEST_F(X11Test, KeyArrivesAtThePositionOfA) {
  std::vector<ClientEvent> events = ofKinds(play("K d 65\nK u 65"), {"keypress", "keyrelease"});
  ASSERT_EQ(describeAll(events),
            (std::vector<std::string>{"keypress k38 0x0", "keyrelease k38 0x0"}));
  EXPECT_EQ(events[0].number("keysym"), XK_a);
  EXPECT_EQ(events[0].text(), "a");
}

// Every key the relay knows arrives as the key of a US keyboard that its Windows code names.
TEST_F(X11Test, EveryKeyArrivesAsItsUsKeyboardKey) {
  struct Key {
    int code;
    std::string keysym;  // for F13 to F20, which the keymap gives other names: "#" and keycode
  };
  std::vector<Key> keys = {
      {8, "BackSpace"},      {9, "Tab"},           {13, "Return"},       {27, "Escape"},
      {32, "space"},         {33, "Prior"},        {34, "Next"},         {35, "End"},
      {36, "Home"},          {37, "Left"},         {38, "Up"},           {39, "Right"},
      {40, "Down"},          {45, "Insert"},       {46, "Delete"},       {186, "semicolon"},
      {187, "equal"},        {188, "comma"},       {189, "minus"},       {190, "period"},
      {191, "slash"},        {192, "grave"},       {219, "bracketleft"}, {220, "backslash"},
      {221, "bracketright"}, {222, "apostrophe"},  {226, "less"},        {106, "KP_Multiply"},
      {107, "KP_Add"},       {109, "KP_Subtract"}, {110, "KP_Delete"},   {111, "KP_Divide"},
  };
  for (char letter = 'a'; letter <= 'z'; ++letter)
    keys.push_back({letter - 'a' + 65, std::string(1, letter)});
  for (char digit = '0'; digit <= '9'; ++digit)
    keys.push_back({digit - '0' + 48, std::string(1, digit)});
  // Num Lock is off: the keypad digits are their navigation keys.
  const char* keypad[] = {"KP_Insert", "KP_End",   "KP_Down", "KP_Next", "KP_Left",
                          "KP_Begin",  "KP_Right", "KP_Home", "KP_Up",   "KP_Prior"};
  for (int i = 0; i < 10; ++i) keys.push_back({96 + i, keypad[i]});
  for (int i = 0; i < 12; ++i) keys.push_back({112 + i, "F" + std::to_string(i + 1)});
  // F13 to F19 are evdev codes 183 to 189. F20 is the marker key, which arrives in every test.
  for (int i = 0; i < 7; ++i) keys.push_back({124 + i, "#" + std::to_string(183 + i + 8)});
  ASSERT_EQ(keys.size(), 97U);

  std::string commands;
  for (const Key& key : keys) {
    std::string code = std::to_string(key.code);
    commands += "K d " + code + "\nK u " + code + "\n";
  }
  std::vector<ClientEvent> events = ofKinds(play(commands), {"keypress", "keyrelease"});
  ASSERT_EQ(events.size(), 2 * keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("Windows code " + std::to_string(keys[i].code));
    const ClientEvent& down = events[2 * i];
    const ClientEvent& up = events[2 * i + 1];
    EXPECT_EQ(down.kind, "keypress");
    EXPECT_EQ(up.kind, "keyrelease");
    EXPECT_EQ(down.number("keycode"), up.number("keycode"));
    if (keys[i].keysym[0] == '#') {
      EXPECT_EQ(down.number("keycode"), std::stoi(keys[i].keysym.substr(1)));
    } else {
      EXPECT_EQ(down.number("keysym"), static_cast<int64_t>(keysymNamed(keys[i].keysym)));
    }
  }
}

TEST_F(X11Test, LatchedModifiersReachClicksAndKeys) {
  struct Modifier {
    const char* code;
    int64_t mask;
    const char* typed;  // what the A key types with it
  };
  const Modifier modifiers[] = {
      {"160", kShiftMask, "A"},
      {"162", kControlMask, "\x01"},
      {"164", kMod1Mask, "a"},
      {"91", kMod4Mask, "a"},  // Command: Super
  };
  for (const Modifier& modifier : modifiers) {
    SCOPED_TRACE(modifier.code);
    std::string code = modifier.code;
    std::vector<ClientEvent> events =
        play("K d " + code + "\nB d l\nB u l\nK d 65\nK u 65\nK u " + code + "\nB d l\nB u l");
    std::vector<ClientEvent> presses = ofKinds(events, {"buttonpress"});
    ASSERT_EQ(presses.size(), 2U);
    EXPECT_EQ(presses[0].number("state"), modifier.mask);
    EXPECT_EQ(presses[1].number("state"), 0);
    std::vector<ClientEvent> keys = ofKinds(events, {"keypress"});
    ASSERT_EQ(keys.size(), 2U);  // the modifier and A
    EXPECT_EQ(keys[1].number("keycode"), 38);
    EXPECT_EQ(keys[1].number("state"), modifier.mask);
    EXPECT_EQ(keys[1].text(), modifier.typed);
  }
}

TEST_F(X11Test, TextArrivesExactlyWithShiftAndControlLatched) {
  const std::u16string text = u"Hello, wörld! Ça va? 中文 😀~";
  std::vector<ClientEvent> events =
      play("K d 160\nK d 162\n" + textCommand(text) + "\nK d 65\nK u 65\nK u 162\nK u 160");
  std::vector<ClientEvent> keys = ofKinds(events, {"keypress"});
  ASSERT_GE(keys.size(), 3U);
  // Shift, Control, the text, then A: Control is back for the key, which types Control-A. Shift
  // is let go for the characters that a key types without it. (A lent keycode's group travels in
  // the state's group bits.)
  constexpr int64_t kGroupBits = 0x6000;
  std::string typed;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    if (keys[i].text().empty()) continue;
    typed += keys[i].text();
    EXPECT_EQ(keys[i].number("state") & ~(kShiftMask | kGroupBits), 0) << keys[i].text();
  }
  EXPECT_EQ(typed, "Hello, wörld! Ça va? 中文 😀~");
  EXPECT_EQ(keys.back().number("keycode"), 38);
  EXPECT_EQ(keys.back().number("state"), kShiftMask | kControlMask);
}

// Characters that a key of the keyboard types, at its first or second level, go through that key
// with Shift as they need it, and leave the keymap alone.
TEST_F(X11Test, TextOfTheKeyboardsOwnKeysArrivesExactlyWithoutRebinding) {
  std::u16string ascii = u"\t\n";
  for (char16_t c = 0x20; c <= 0x7E; ++c) ascii += c;
  std::string typed = "\t\r";
  for (char c = 0x20; c <= 0x7E; ++c) typed += c;
  std::vector<uint64_t> before = connection_->keymap();
  struct Latch {
    const char* down;
    const char* up;
    const char* aKey;  // what the A key types after the text
  };
  for (const Latch& latch : {Latch{"", "", "a"}, Latch{"K d 160\n", "\nK u 160", "A"}}) {
    SCOPED_TRACE(latch.down);
    std::vector<ClientEvent> events =
        play(std::string(latch.down) + textCommand(ascii) + "\nK d 65\nK u 65" + latch.up);
    std::vector<ClientEvent> keys = ofKinds(events, {"keypress"});
    ASSERT_FALSE(keys.empty());
    // The A key shows that Shift is back as the flags have it.
    EXPECT_EQ(keys.back().text(), latch.aKey);
    keys.pop_back();
    EXPECT_EQ(typedText(keys), typed);
    for (const ClientEvent& mapping : ofKinds(events, {"mapping"})) {
      EXPECT_NE(mapping.number("count"), 1) << "a keycode rebound";
    }
    EXPECT_EQ(connection_->keymap(), before);
  }
}

// Where Shift does not choose the level alone, text goes through the lent keycodes; under Caps
// Lock, small letters go through one that has the capital too, typed with Shift. (Only for the
// letters of Latin-1, whose case the server knows; others, such as Greek, Caps Lock still makes
// capitals.)
TEST_F(X11Test, TextArrivesExactlyWhileALockIsOn) {
  constexpr unsigned kLockMask = 1 << 1;  // Caps Lock
  constexpr unsigned kMod2Mask = 1 << 4;  // Num Lock
  struct Case {
    unsigned lock;
    std::u16string text;
    std::string typed;
  };
  const Case cases[] = {
      {kMod2Mask, u"aB1!z é中", "aB1!z é中"},
      {kLockMask, u"aB1!z éÉ中😀/", "aB1!z éÉ中😀/"},
      {kLockMask | kMod2Mask, u"aBé", "aBé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    connection_->lockModifiers(c.lock, true);
    EXPECT_EQ(typedText(play(textCommand(c.text))), c.typed);
    EXPECT_EQ(typedText(play("K d 160\n" + textCommand(c.text) + "\nK u 160")), c.typed);
    connection_->lockModifiers(c.lock, false);
  }
}

TEST_F(X11Test, TextOfSurrogatesAndControls) {
  struct Case {
    const char* command;
    std::string typed;
  };
  const Case cases[] = {
      {"T 55357 56832", "😀"},
      {"T 56832", "\uFFFD"},              // a low surrogate alone
      {"T 72 55357", "H\uFFFD"},          // a high surrogate last
      {"T 60 55357 65 62", "<\uFFFDA>"},  // a high surrogate, and the unit that came with it
      {"T 55357 55357 56832", "\uFFFD\uFFFD\uFFFD"},
      {"T 9 10 13 8", "\t\r\r\b"},  // a line feed is typed as Return
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(typedText(play(c.command)), c.typed);
  }
}

// A character that no keysym stands for would arrive as nothing: the line is refused whole,
// before anything of it is typed. What the server delivers, noncharacters included, is typed.
TEST_F(X11Test, TextWithACharacterNoKeyTypesIsRefusedWhole) {
  struct Case {
    const char* command;
    std::string reply;
    std::string typed;
  };
  const Case cases[] = {
      {"T 72 0 105", "err cannot type U+0000", ""},
      {"T 1", "err cannot type U+0001", ""},
      {"T 72 105 133", "err cannot type U+0085", ""},
      {"T 65535 56319 57343 72", "", "\uFFFF\U0010FFFFH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(typedText(play(c.command)), c.typed);
    if (!c.reply.empty()) {
      EXPECT_EQ(relay_->readLine(), c.reply);
    }
  }
}

TEST_F(X11Test, TextRebindsOnlyForNewCharactersAndRestoresTheKeymapAtExit) {
  std::vector<uint64_t> before = connection_->keymap();

  // Greek, which the keyboard has no key for.
  std::vector<ClientEvent> events = play("T 945 946 945 946 945 946");
  EXPECT_EQ(typedText(events), "αβαβαβ");
  // Once α and β are bound, no keycode is rebound.
  size_t presses = 0;
  for (const ClientEvent& event : events) {
    if (event.kind == "keypress") ++presses;
    if (event.kind == "mapping" && event.number("count") == 1) {
      EXPECT_LT(presses, 2U) << "a remap after the second character";
    }
  }

  // More characters than the lent keycodes have levels: bindings are reused, and each arrives as
  // typed.
  const std::pair<std::u16string, std::string> batches[] = {
      {u"γδεζηθικλμνξοπρσ", "γδεζηθικλμνξοπρσ"}, {u"τυφχψωΑΒΓΔΕΖΗΘΙΚ", "τυφχψωΑΒΓΔΕΖΗΘΙΚ"},
      {u"абвгдежзийклмноп", "абвгдежзийклмноп"}, {u"рстуфхцчшщъыьэюя", "рстуфхцчшщъыьэюя"},
      {u"αβγδεζηθΛΜΝΞΟΠΡΣ", "αβγδεζηθΛΜΝΞΟΠΡΣ"},
  };
  for (const auto& [batch, typed] : batches) {
    EXPECT_EQ(typedText(play(textCommand(batch))), typed);
  }
  EXPECT_NE(connection_->keymap(), before);

  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  EXPECT_EQ(connection_->keymap(), keymapBefore_);
}

// Once the server is gone, every command that would post an event says so, and the relay reads on
// to the end of its input.
TEST_F(X11Test, ALostServerIsReportedForEveryEvent) {
  connection_->close();
  server_->stop();
  relay_->write("M 5 5\nB d l\nT 97 98\nK d 65\nW 120 0\nT\nK d 92\nB d x\n");
  const std::string failed = "err could not make the event\n";
  EXPECT_EQ(relay_->finish(), std::make_pair(failed + failed + failed + failed + failed +
                                                 "err no key for 92\nerr unknown button x\n",
                                             0));
}

// `count` characters from `first` on, every `step`-th code point of the Basic Multilingual Plane.
std::u16string runOf(char16_t first, int count, int step = 1) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += static_cast<char16_t>(first + i * step);
  return text;
}

// However the relay ends, it lets go of the keys and buttons it holds, gives back the keycodes it
// lent to text, and exits as asked: a held key would otherwise repeat without end.
TEST_F(X11Test, EndingLetsGoOfEverythingAndGivesTheKeycodesBack) {
  struct Ending {
    int signal;  // 0: the end of input
    int status;
  };
  for (Ending ending : {Ending{0, 0}, Ending{SIGTERM, 128 + SIGTERM}, Ending{SIGINT, 128 + SIGINT},
                        Ending{SIGHUP, 128 + SIGHUP}}) {
    SCOPED_TRACE(ending.signal);
    relay_ = startRelay();
    ASSERT_TRUE(relay_);
    play("K d 160\nK d 162\nK d 65\nM 300 300\nB d l\nB d r\n" + textCommand(runOf(u'α', 30)));
    EXPECT_FALSE(connection_->keysDown().empty());
    EXPECT_NE(connection_->buttonsDown(), 0U);
    if (ending.signal != 0) relay_->signal(ending.signal);
    EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), ending.status));
    EXPECT_EQ(connection_->keysDown(), std::vector<int>{});
    EXPECT_EQ(connection_->buttonsDown(), 0U);
    EXPECT_EQ(connection_->keymap(), keymapBefore_);
  }
}

// A stop signal in the middle of a long text ends the relay within a second, the keys and buttons
// it held let go and the keymap as it found it; with the server frozen, within two seconds, letting
// go of nothing.
enum class Server : uint8_t { answering, frozen };

class X11StopTest : public X11Test, public ::testing::WithParamInterface<Server> {};

TEST_P(X11StopTest, AStopSignalInTheMiddleOfALongTextEndsTheRelayInTime) {
  const bool frozen = GetParam() == Server::frozen;
  // Every character needs a binding of its own, with its margin before use: about 18 seconds of
  // typing for 3,000 of them, and the frozen server's socket fills long before the end.
  const std::u16string text = runOf(0x4E00, frozen ? 20000 : 3000);
  relay_->write("K d 160\nM 300 300\nB d l\n" + textCommand(text) + "\nM 5 5\n");
  size_t typed = 0;
  while (typed < 20) {
    std::optional<std::string> line = client_->readLine();
    ASSERT_TRUE(line) << "the client saw no text";
    ClientEvent event = ClientEvent::parse(*line);
    if (event.kind == "keypress" && !event.text().empty()) ++typed;
  }
  if (frozen) server_->signal(SIGSTOP);
  Clock::time_point signalled = Clock::now();
  relay_->signal(SIGTERM);
  std::pair<std::string, int> ended = relay_->finish();
  double took = std::chrono::duration<double>(Clock::now() - signalled).count();
  if (frozen) server_->signal(SIGCONT);
  EXPECT_EQ(ended, std::make_pair(std::string(), 128 + SIGTERM));
  EXPECT_LT(took, frozen ? 2.0 : 1.0);
  if (frozen) return;
  EXPECT_EQ(connection_->keysDown(), std::vector<int>{});
  EXPECT_EQ(connection_->buttonsDown(), 0U);
  EXPECT_EQ(connection_->keymap(), keymapBefore_);
  EXPECT_EQ(connection_->pointer(), std::make_pair(300, 300)) << "a line after the stop ran";
}

INSTANTIATE_TEST_SUITE_P(Each, X11StopTest, ::testing::Values(Server::answering, Server::frozen),
                         [](const auto& test) {
                           return test.param == Server::answering ? "Answering" : "Frozen";
                         });

// A killed relay leaves its lent keycodes bound; the next relay takes them back, and types as
// well as the first one did, however many relays were killed before it.
TEST_F(X11Test, RelaysKilledOneAfterAnotherLeaveTheNextAllItNeeds) {
  const std::u16string text = runOf(u'α', 25) + runOf(u'а', 32) + runOf(0x4E00, 240, 7) + u"ok";
  for (int killed = 0; killed < 3; ++killed) {
    SCOPED_TRACE(killed);
    EXPECT_EQ(typedText(play(textCommand(text))), utf8(text));
    relay_->signal(SIGKILL);
    relay_->finish();
    EXPECT_NE(connection_->keymap(), keymapBefore_);
    relay_ = startRelay();
    ASSERT_TRUE(relay_);
  }
  EXPECT_EQ(typedText(play(textCommand(text))), utf8(text));
  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  EXPECT_EQ(connection_->keymap(), keymapBefore_);
}

// Xvfb has no keyboard but XTest's and its stand-in: the relay borrows the keys that type no
// character besides the empty keycodes, but none that another client grabs, and gives each back
// as it was found.
TEST_F(X11Test, OnAVirtualDisplayKeysThatTypeNoCharacterAreBorrowedButNoGrabbedOne) {
  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  constexpr int kWlan = 246;  // XF86WLAN in Xvfb's keymap, borrowed when no one grabs it
  connection_->grabKey(kWlan);
  relay_ = startRelay();
  ASSERT_TRUE(relay_);
  auto claimed = [this](int keycode) {
    return connection_->selectionOwned("_INPUT_RELAY_LENT_KEYCODE_" + std::to_string(keycode));
  };
  int claims = 0;
  for (int keycode = 8; keycode < 256; ++keycode) claims += claimed(keycode) ? 1 : 0;
  // Xvfb's keymap has 19 keycodes without a keysym.
  EXPECT_GT(claims, 19);
  EXPECT_FALSE(claimed(kWlan));
  const std::u16string text = runOf(0x4E00, 600);
  EXPECT_EQ(typedText(play(textCommand(text))), utf8(text));
  EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  EXPECT_EQ(connection_->keymap(), keymapBefore_);
}

// "K u" lets a key go at the server, also when another relay pressed it and was killed.
TEST_F(X11Test, AKeyUpLetsGoOfTheKeyWhoeverPressedIt) {
  std::unique_ptr<Process> other = startRelay();
  ASSERT_TRUE(other);
  play("K d 160\nK d 162\nK d 68", *other);
  other->signal(SIGKILL);
  other->finish();
  EXPECT_EQ(connection_->keysDown().size(), 3U);
  std::vector<ClientEvent> keys =
      ofKinds(play("K u 160\nK u 162\nK u 68\nT 104 105"), {"keypress"});
  ASSERT_EQ(keys.size(), 2U);
  EXPECT_EQ(typedText(keys), "hi");
  EXPECT_EQ(keys[0].number("state"), 0);
  EXPECT_EQ(connection_->keysDown(), std::vector<int>{});
}

// Two relays typing at once, each on keycodes of its own: each text arrives exactly. Their keys
// interleave at the client, so each is told apart by its characters.
TEST_F(X11Test, TwoRelaysTypingAtOnceEachTypeExactly) {
  std::unique_ptr<Process> other = startRelay();
  ASSERT_TRUE(other);
  const std::u16string ours = runOf(u'α', 25) + runOf(0x4E00, 125, 3);
  const std::u16string theirs = runOf(u'а', 32) + runOf(0x4E01, 118, 3);
  other->write(textCommand(theirs) + "\n");
  std::vector<ClientEvent> events = play(textCommand(ours));
  EXPECT_EQ(other->finish(), std::make_pair(std::string(), 0));
  events = ofKinds(events, {"keypress"});
  std::vector<ClientEvent> rest = ofKinds(play(""), {"keypress"});
  events.insert(events.end(), rest.begin(), rest.end());
  std::string typedOurs;
  std::string typedTheirs;
  for (const ClientEvent& event : events) {
    std::string text = event.text();
    // Ours are Greek (two bytes from 0xCE or 0xCF) or an ideograph of code point 0x4E00 + 3k.
    bool greek = text.size() == 2 && (static_cast<unsigned char>(text[0]) & 0xFE) == 0xCE;
    bool ideograph = text.size() == 3;
    char32_t c =
        ideograph ? ((text[0] & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F) : 0;
    ((greek || (ideograph && (c - 0x4E00) % 3 == 0)) ? typedOurs : typedTheirs) += text;
  }
  EXPECT_EQ(typedOurs, utf8(ours));
  EXPECT_EQ(typedTheirs, utf8(theirs));
}

// On a layout whose first group is not Latin, ASCII goes through the second group's keys, with
// that group locked for each key-down alone: no keycode is rebound, and the group stays as it was.
TEST_F(X11Test, TextUsesTheKeysOfEveryGroup) {
  REQUIRE_PROGRAMS(notInstalled({"setxkbmap"}), "INPUT_RELAY_REQUIRE_XVFB");
  Process layout({"setxkbmap", "-display", server_->display(), "-layout", "ru,us"});
  ASSERT_EQ(layout.finish().second, 0);
  std::u16string text = u"Привет, ";
  for (char16_t c = 0x20; c <= 0x7E; ++c) text += c;
  // Both relays: the one that saw the layout change, and one that started with it.
  for (int relay = 0; relay < 2; ++relay) {
    SCOPED_TRACE(relay);
    if (relay == 1) {
      EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
      relay_ = startRelay();
    }
    ASSERT_TRUE(relay_);
    std::vector<ClientEvent> events = play(textCommand(text));
    EXPECT_EQ(typedText(events), utf8(text));
    for (const ClientEvent& mapping : ofKinds(events, {"mapping"})) {
      EXPECT_NE(mapping.number("count"), 1) << "a keycode rebound";
    }
    EXPECT_EQ(connection_->group(), 0);
  }
}

// Whether `holds` comes true within the wait limit, asked every 10 ms.
template <typename Predicate>
bool eventually(Predicate holds) {
  auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Processor time taken from everything else: a thread per core spinning, each for at most
// `kLimit` and never beyond the object's life.
class BusyLoops {
 public:
  static constexpr std::chrono::seconds kLimit{60};

  explicit BusyLoops(unsigned count) {
    auto until = std::chrono::steady_clock::now() + kLimit;
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this, until] {
        while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
        }
      });
    }
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

enum class Load : uint8_t { idle, busy };

// Types `text` into a terminal (xterm) and returns what the terminal read, as UTF-8. A terminal,
// unlike the test client, translates keys through its input method and refetches the keymap for
// each rebinding as it reads it; text of more different characters than the lent keycodes hold
// must not outrun it, or it reads keys with bindings made after them.
void expectTerminalReceives(const std::u16string& text, Load load, const char* layout = nullptr) {
  REQUIRE_PROGRAMS(
      layout == nullptr ? notInstalled({"xterm"}) : notInstalled({"xterm", "setxkbmap"}),
      "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> server = XvfbServer::start();
  ASSERT_NE(server, nullptr);
  setenv("DISPLAY", server->display().c_str(), 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  XConnection connection(server->display());
  ASSERT_TRUE(connection.open());
  // Named by the process, since each test runs in a process of its own and may run beside another.
  const std::string stem = ::testing::TempDir() + "x11_terminal_" + std::to_string(getpid());
  const std::string ready = stem + "_ready";
  const std::string typed = stem + "_typed";
  std::remove(ready.c_str());
  std::remove(typed.c_str());
  // Without echo, what is typed goes only to the file.
  Process terminal({"xterm", "-u8", "-geometry", "80x24+0+0", "-e", "sh", "-c",
                    "stty -echo; : > \"$1\"; cat > \"$2\"", "sh", ready, typed});
  ASSERT_TRUE(eventually([&ready] { return std::ifstream(ready).good(); }));
  // Without a window manager, keys go to the window under the pointer.
  connection.warpPointer(40, 40);
  ASSERT_TRUE(eventually([&connection] { return connection.pointerOverWindow(); }));
  if (layout != nullptr) {
    Process setLayout({"setxkbmap", "-display", server->display(), "-layout", layout});
    ASSERT_EQ(setLayout.finish().second, 0);
  }

  {
    std::optional<BusyLoops> busy;
    if (load == Load::busy) busy.emplace(std::max(2U, std::thread::hardware_concurrency()));
    Process relay({RELAY_BINARY});
    // Return ends the line, and Control-D the terminal's input.
    relay.write(textCommand(text) + "\nT 13\nK d 162\nK d 68\nK u 68\nK u 162\n");
    EXPECT_EQ(relay.finish(), std::make_pair(std::string("ready\n"), 0));
  }
  EXPECT_EQ(terminal.finish().second, 0);
  std::ifstream file(typed);
  std::string received((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(ready.c_str());
  std::remove(typed.c_str());
  EXPECT_EQ(received, utf8(text) + "\n");
  connection.close();
}

// 400 different ideographs twice, among letters the keyboard has: hundreds of rebindings.
TEST(X11Terminal, ATerminalReceivesTextOfManyDifferentCharactersExactly) {
  REQUIRE_PROGRAMS(notInstalled({"Xvfb"}), "INPUT_RELAY_REQUIRE_XVFB");
  std::u16string text;
  for (int round = 0; round < 2; ++round) {
    for (char16_t i = 0; i < 400; ++i) {
      text += static_cast<char16_t>(0x4E00 + i * 23);
      if (i % 3 == 0) text += static_cast<char16_t>(u'a' + i % 26);
    }
  }
  expectTerminalReceives(text, Load::idle);
}

// A terminal starved of processor time reads keys late, with the keymap as it is then: text that
// the layout's keys type, in either of its groups, must not depend on any binding of the relay's.
TEST(X11Terminal, ATerminalStarvedOfProcessorTimeReceivesTheLayoutsTextExactly) {
  REQUIRE_PROGRAMS(notInstalled({"Xvfb"}), "INPUT_RELAY_REQUIRE_XVFB");
  std::u16string text;
  for (int round = 0; round < 40; ++round) {
    for (char16_t c = 0x21; c <= 0x7E; ++c) text += c;
    // A line at a time: the terminal's line discipline holds at most 4 KiB of one.
    text += u" Съешь же ещё этих мягких французских булок\n";
  }
  expectTerminalReceives(text, Load::busy, "ru,us");
}

// A stop signal ends the relay as the end of its input does, and then the process by that signal.
// (No server needed: the relay drops its events then.)
TEST(StopSignals, TheRelayEndsByTheSignalBetweenLines) {
  std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    Process relay({RELAY_BINARY});
    EXPECT_EQ(relay.readLine(), "ready");
    EXPECT_EQ(relay.readLine(), "err not-trusted");
    relay.write("Q 1\nM 1 2\n");
    EXPECT_EQ(relay.readLine(), "err unknown command Q");
    relay.signal(signal);
    EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 128 + signal));
  }
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST(X11Untrusted, WithoutServerTheRelayIsNotTrustedAndDropsEvents) {
  std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  Process relay({RELAY_BINARY});
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  relay.write("M 5 5\nB d l\nB u l\nT 97\nK d 65\nK u 65\nW 120 0\n");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string("ready\nerr not-trusted\n"), 0));
}

TEST(X11Untrusted, WithoutXTestTheRelayIsNotTrusted) {
  REQUIRE_PROGRAMS(notInstalled({"Xvfb"}), "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> server = XvfbServer::start({"-extension", "XTEST"});
  ASSERT_NE(server, nullptr);
  setenv("DISPLAY", server->display().c_str(), 1);
  Process relay({RELAY_BINARY});
  relay.write("M 5 5\nB d l\nB u l\nT 97\nK d 65\nK u 65\nW 120 0\n");
  EXPECT_EQ(relay.finish(), std::make_pair(std::string("ready\nerr not-trusted\n"), 0));
}

// --check on a system whose only desktop is an X server, with and without XTest.
TEST(X11Check, TellsWhetherTheXServerTakesInput) {
  REQUIRE_PROGRAMS(notInstalled({"Xvfb"}), "INPUT_RELAY_REQUIRE_XVFB");
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/input-relay-bus", 1);
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
    int status;
  };
  const Case cases[] = {
      // Xvfb has no keyboard but XTest's and its own stand-in.
      {{},
       {"x11: used: posts to the X server at DISPLAY=",
        "Text: every character but the control characters", "Note: a virtual display"},
       0},
      {{"-extension", "XTEST"},
       {"x11: passed over: the X server at ", "lacks the XTest extension",
        "Input reaches no desktop"},
       1},
  };
  for (const Case& test : cases) {
    std::unique_ptr<XvfbServer> server = XvfbServer::start(test.arguments);
    ASSERT_NE(server, nullptr);
    setenv("DISPLAY", server->display().c_str(), 1);
    Process relay({RELAY_BINARY, "--check"});
    auto [out, status] = relay.finish();
    EXPECT_EQ(status, test.status) << out;
    EXPECT_NE(out.find("wlroots: passed over: WAYLAND_DISPLAY is not set"), std::string::npos)
        << out;
    for (const std::string& part : test.expected) {
      EXPECT_NE(out.find(part), std::string::npos) << part << " missing from:\n" << out;
    }
  }
}

}  // namespace

}  // namespace input_relay
