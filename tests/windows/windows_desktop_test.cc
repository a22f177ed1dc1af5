// The relay on a Windows desktop: commands go to a relay process, and our own window, which holds
// the focus, writes down the messages they become. Under Wine on a virtual X display here; input
// that Windows' SendInput makes reaches only Win32 windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/windows/keys.h"
#include "synth/key_tables.h"
#include "tests/windows/windows_observer.h"

namespace input_relay {

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// input-relay.exe with a pipe to its standard input and one from its standard output.
class RelayProcess {
 public:
  RelayProcess() {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE childIn = nullptr;
    HANDLE childOut = nullptr;
    if (!CreatePipe(&childIn, &in_, &inheritable, 0) ||
        !CreatePipe(&out_, &childOut, &inheritable, 0)) {
      return;
    }
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string commandLine = std::string("\"") + RELAY_BINARY + "\"";
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process_)) {
      CloseHandle(process_.hThread);
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
  }
  ~RelayProcess() {
    finish();
    if (process_.hProcess != nullptr) CloseHandle(process_.hProcess);
    if (out_ != nullptr) CloseHandle(out_);
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  bool started() const { return process_.hProcess != nullptr; }

  void send(std::string_view lines) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(in_, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr));
    ASSERT_EQ(written, lines.size());
  }

  // One line of output, line feed included.
  std::string readLine() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.empty() || line.back() != '\n') {
      if (!ReadFile(out_, &c, 1, &got, nullptr) || got == 0) break;
      line += c;
    }
    return line;
  }

  // Ends the relay's input; the output it wrote after what was read, and its exit status.
  std::pair<std::string, DWORD> finish() {
    if (in_ == nullptr) return {"", 0};
    CloseHandle(in_);
    in_ = nullptr;
    std::string rest;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(out_, buffer, sizeof(buffer), &got, nullptr) && got > 0)
      rest.append(buffer, got);
    DWORD status = 1;
    if (started()) {
      WaitForSingleObject(process_.hProcess, 30000);
      GetExitCodeProcess(process_.hProcess, &status);
    }
    return {rest, status};
  }

 private:
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  PROCESS_INFORMATION process_{};
};

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

std::string word(const std::string& line, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index && start != std::string::npos; ++i) {
    start = line.find(' ', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return line.substr(start, line.find(' ', start) - start);
}

// Which lines of the observer's a test looks at.
using Kinds = std::set<std::string>;

const Kinds kPointer = {"move", "down", "up", "double"};
const Kinds kButtons = {"down", "up", "double"};
const Kinds kWheels = {"wheel", "hwheel"};
const Kinds kKeys = {"key"};
const Kinds kChars = {"char"};

class WindowsDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { observer_ = new Observer(); }
  static void TearDownTestSuite() {
    delete observer_;
    observer_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(observer_->ready()) << "the observer window has no focus";
    relay_ = std::make_unique<RelayProcess>();
    ASSERT_TRUE(relay_->started());
    // Trusted: nothing follows "ready" at start-up.
    ASSERT_EQ(relay_->readLine(), "ready\n");
  }

  void TearDown() override {
    auto [rest, status] = relay_->finish();
    EXPECT_EQ(rest, "") << "the relay answered a failure, or was not trusted";
    EXPECT_EQ(status, 0U);
  }

  // Sends `commands` and returns the observer's lines of `kinds` that follow, once `count` of
  // them have arrived and a little longer, so that any surplus shows too.
  static Lines exchange(std::string_view commands, const Kinds& kinds, size_t count,
                        std::chrono::milliseconds timeout = 10s) {
    size_t from = observer_->count();
    relay_->send(commands);
    auto wanted = [&](std::span<const std::string> lines) {
      return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
               return kinds.count(word(line, 0)) != 0;
             })) >= count;
    };
    observer_->linesWhen(from, wanted, timeout);
    std::this_thread::sleep_for(150ms);
    Lines lines = observer_->linesWhen(
        from, [](auto) { return true; }, 0ms);
    std::erase_if(lines, [&](const std::string& line) { return kinds.count(word(line, 0)) == 0; });
    return lines;
  }

  // Moves the pointer as a user would, and waits until Wine, which hands the pointer's new place
  // to other processes a little later, has told the window.
  static void moveByHand(int x, int y) {
    size_t from = observer_->count();
    ASSERT_TRUE(SetCursorPos(x, y));
    std::string expected = "move " + std::to_string(x) + " " + std::to_string(y) + " -";
    Lines moved = observer_->linesWhen(
        from, [&](auto lines) { return !lines.empty() && lines.back() == expected; }, 10s);
    ASSERT_FALSE(moved.empty());
    ASSERT_EQ(moved.back(), expected);
  }

  static void moveTo(int x, int y) {
    Lines lines = exchange("M " + std::to_string(x) + " " + std::to_string(y) + "\n", kPointer, 1);
    ASSERT_FALSE(lines.empty());
  }

  static inline Observer* observer_ = nullptr;
  static inline std::unique_ptr<RelayProcess> relay_;
};

// The relay counts in physical pixels with the primary monitor's top-left corner at (0, 0), as
// the window sees them; a point is rounded to the nearest pixel and kept on the screen.
TEST_F(WindowsDesktop, MovesLandOnTheExactPixel) {
  int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  struct Case {
    std::string point;
    POINT pixel;
  };
  const Case cases[] = {
      {"100 200", {100, 200}},
      {"10.4 20.6", {10, 21}},
      {"0 0", {0, 0}},
      {std::to_string(width - 1) + " " + std::to_string(height - 1), {width - 1, height - 1}},
      {"511.5 383.5", {512, 384}},
      {"-50 5000", {0, height - 1}},
      {"1 1", {1, 1}},
      {std::to_string(width - 2) + " 2", {width - 2, 2}},
      {"333 -0.4", {333, 0}},
  };
  for (const Case& c : cases) {
    std::string expected =
        "move " + std::to_string(c.pixel.x) + " " + std::to_string(c.pixel.y) + " -";
    size_t from = observer_->count();
    relay_->send("M " + c.point + "\n");
    Lines lines = observer_->linesWhen(
        from, [&](auto seen) { return !seen.empty() && seen.back() == expected; }, 10s);
    ASSERT_FALSE(lines.empty()) << c.point;
    EXPECT_EQ(lines.back(), expected) << c.point;
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, c.pixel.x) << c.point;
    EXPECT_EQ(cursor.y, c.pixel.y) << c.point;
  }
}

// The relay starts where the pointer is: a click before any move is made there.
TEST_F(WindowsDesktop, StartsWhereThePointerIs) {
  moveByHand(77, 66);
  auto [rest, status] = relay_->finish();
  EXPECT_EQ(rest, "");
  relay_ = std::make_unique<RelayProcess>();
  ASSERT_EQ(relay_->readLine(), "ready\n");
  EXPECT_EQ(exchange("B d l\nB u l\n", kPointer, 2), (Lines{"down l 77 66 -", "up l 77 66 -"}));
}

// Windows makes its own double clicks from two quick presses at one place; a button acts where
// the relay's pointer is, even when the pointer was moved by other means.
TEST_F(WindowsDesktop, ButtonsPressWhereTheRelaysPointerIsAndTwoQuickClicksDoubleClick) {
  moveTo(300, 250);
  for (const char* button : {"l", "r", "m"}) {
    std::string b = button;
    std::string click = "B d " + b + "\nB u " + b + "\n";
    EXPECT_EQ(
        exchange(click + click + click, kButtons, 6),
        (Lines{"down " + b + " 300 250 -", "up " + b + " 300 250 -", "double " + b + " 300 250 -",
               "up " + b + " 300 250 -", "down " + b + " 300 250 -", "up " + b + " 300 250 -"}))
        << "button " << b;
    // Long enough that the next button's first click stands alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));
  }
  moveByHand(40, 30);
  EXPECT_EQ(exchange("B d l\nB u l\n", kPointer, 3),
            (Lines{"move 300 250 -", "down l 300 250 -", "up l 300 250 -"}));
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 300);
  EXPECT_EQ(cursor.y, 250);
}

// 100 pixels of the relay are one notch, 120, Windows' own unit and the wire's; what a small
// scroll leaves over is scrolled with the next. Up and right are positive, as on the wire.
TEST_F(WindowsDesktop, WheelDeltasCarryTheirRemainders) {
  moveTo(200, 200);
  EXPECT_EQ(exchange("W 120 0\nW -120 0\nW 0 120\nW 0 -240\nW 0 0\nW 120 -120\n", kWheels, 6),
            (Lines{"wheel 120 -", "wheel -120 -", "hwheel 120 -", "hwheel -240 -", "wheel 120 -",
                   "hwheel -120 -"}));
  // Each "W 1" is a pixel, 1.2 units: five of them make six units, one arriving with the fifth.
  EXPECT_EQ(exchange("W 1 0\nW 1 0\nW 1 0\nW 1 0\nW 1 0\nW 0 -1\nW 0 -1\n", kWheels, 7),
            (Lines{"wheel 1 -", "wheel 1 -", "wheel 1 -", "wheel 1 -", "wheel 2 -", "hwheel -1 -",
                   "hwheel -1 -"}));
}

// Every key the wire names arrives as the virtual key it was named by, with the scan code and
// extended flag of the PC keyboard's key at that place.
TEST_F(WindowsDesktop, EveryKeyArrivesWithItsVirtualKeyScanCodeAndExtendedFlag) {
  std::string commands;
  Lines expected;
  for (int64_t code = 0; code < 256; ++code) {
    std::optional<CGKeyCode> macCode = lookupKeyCode(code);
    if (!macCode) continue;
    std::optional<windows::PcKey> key = windows::pcKeyAt(*macCode);
    ASSERT_TRUE(key) << code;
    std::string codes = hex(static_cast<unsigned>(code)) + " " + hex(key->scanCode) + " " +
                        (key->extended == windows::Extended::yes ? "1" : "0") + " -";
    commands += "K d " + std::to_string(code) + "\nK u " + std::to_string(code) + "\n";
    expected.push_back("key down " + codes);
    expected.push_back("key up " + codes);
  }
  ASSERT_EQ(expected.size(), 2 * 98U);
  EXPECT_EQ(exchange(commands, kKeys, expected.size()), expected);
}

// Unicode input arrives as key messages of VK_PACKET too, whose other fields mean nothing.
Lines withoutPackets(Lines lines) {
  std::erase_if(lines, [](const std::string& line) {
    return line.starts_with("key ") && word(line, 2) == "e7";
  });
  return lines;
}

// Latched modifiers are the left-hand keys, held down while the events that carry them arrive;
// text carries Shift alone, so the others are let go around it.
TEST_F(WindowsDesktop, LatchedModifiersAreHeldAroundTheEventsThatCarryThem) {
  moveTo(120, 80);
  const Kinds kinds = {"key", "down", "up", "char"};
  EXPECT_EQ(
      withoutPackets(exchange("K d 160\nK d 65\nK u 65\nB d l\nB u l\nT 97\nK u 160\n", kinds, 10)),
      (Lines{"key down 10 2a 0 S", "key down 41 1e 0 S", "char 41", "key up 41 1e 0 S",
             "down l 120 80 S", "up l 120 80 S", "char 61", "key up 10 2a 0 -"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 50));
  EXPECT_EQ(withoutPackets(
                exchange("K d 162\nK d 164\nK d 91\nK d 67\nK u 67\nB d r\nB u r\nK u 91\nK u 164\n"
                         "T 104\nK u 162\nK d 72\nK u 72\n",
                         {"key", "down", "up"}, 14)),
            (Lines{"key down 11 1d 0 C", "key down 12 38 0 CA", "key down 5b 5b 1 CAW",
                   "key down 43 2e 0 CAW", "key up 43 2e 0 CAW", "down r 120 80 CAW",
                   "up r 120 80 CAW", "key up 5b 5b 1 CA", "key up 12 38 0 C", "key up 11 1d 0 -",
                   "key down 48 23 0 -", "key up 48 23 0 -"}));
}

std::string textCommand(const std::u16string& units) {
  std::string line = "T";
  for (char16_t unit : units) line += " " + std::to_string(static_cast<unsigned>(unit));
  return line + "\n";
}

Lines charsOf(const std::u16string& units) {
  Lines lines;
  for (char16_t unit : units) lines.push_back("char " + hex(unit));
  return lines;
}

// A surrogate pair arrives as its two halves; a unit that is no character as U+FFFD; line ends,
// Tab and Backspace through their keys, which programs read them from.
TEST_F(WindowsDesktop, TextArrivesAsItsCharacters) {
  const std::u16string sent = {u'H',  0xD83D, 0xDE00, 0xDE00, u'\t',  u'\r', u'\n',
                               u'\b', 0xD83D, u'A',   0x00E9, 0x4E2D, 0xD83D};
  const std::u16string arrived = {u'H',  0xD83D, 0xDE00, 0xFFFD, u'\t',  u'\r', u'\r',
                                  u'\b', 0xFFFD, u'A',   0x00E9, 0x4E2D, 0xFFFD};
  EXPECT_EQ(exchange(textCommand(sent), kChars, arrived.size()), charsOf(arrived));
}

// The benchmark's text: 2,000 characters, mostly ASCII, with accented Latin, CJK and emoji,
// made by the same generator with the same seed.
std::u16string benchmarkText() {
  uint64_t state = 7;
  auto next = [&state] {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  std::u16string text;
  for (int i = 0; i < 2000; ++i) {
    uint64_t kind = next() % 100;
    std::u16string units;
    if (kind < 10) {
      units = {char16_t{0xD83D}, static_cast<char16_t>(0xDE00 + next() % 0x50)};
    } else if (kind < 20) {
      units = {static_cast<char16_t>(0x4E00 + next() % 0x5000)};
    } else if (kind < 35) {
      units = {static_cast<char16_t>(0xC0 + next() % 0x40)};
    } else {
      units = {static_cast<char16_t>(0x20 + next() % 0x5F)};
    }
    if (i == 0) units = u"x";
    text += units;
  }
  return text;
}

TEST_F(WindowsDesktop, TheBenchmarksMixedTextArrivesExactly) {
  const std::u16string text = benchmarkText();
  auto start = std::chrono::steady_clock::now();
  Lines chars = exchange(textCommand(text), kChars, text.size(), 60s);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(chars, charsOf(text));
  // Includes the 150 ms that the comparison waits for any surplus.
  double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
  std::printf("2,000 characters (%zu UTF-16 units) arrived in %.0f ms\n", text.size(),
              milliseconds);
  RecordProperty("milliseconds", static_cast<int>(milliseconds));
}

}  // namespace

}  // namespace input_relay
