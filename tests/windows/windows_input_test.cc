// The Windows platform's inputs, checked without a desktop: keys against the wire's codes and
// Windows' own keyboard tables, pointer coordinates against both ways Windows maps them back, the
// wheel's carried remainders and text chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/keys.h"
#include "platform/windows/pointer.h"
#include "platform/windows/text.h"
#include "synth/key_tables.h"

namespace input_relay::windows {

namespace {

// The wire names keys by their virtual-key codes, so every key it reaches must come out as the
// code it was named by.
TEST(WindowsKeys, EveryKeyOfTheWireArrivesAsTheVirtualKeyItWasNamedBy) {
  int keys = 0;
  for (int64_t code = 0; code < 256; ++code) {
    std::optional<CGKeyCode> macCode = lookupKeyCode(code);
    if (std::optional<ModifierKey> modifier = lookupModifierKey(code)) macCode = modifier->code;
    if (!macCode) continue;
    ++keys;
    std::optional<PcKey> key = pcKeyAt(*macCode);
    ASSERT_TRUE(key) << "wire code " << code;
    EXPECT_EQ(key->virtualKey, code);
  }
  EXPECT_EQ(keys, 102);
}

// Windows' own table of the US layout gives each virtual key its scan code, and the 0xE0 prefix of
// the extended keys (Wine leaves the prefix out); ours must agree wherever it has an answer.
TEST(WindowsKeys, ScanCodesAgreeWithTheUsLayout) {
  HKL us = LoadKeyboardLayoutW(L"00000409", 0);
  ASSERT_NE(us, nullptr);
  std::set<std::pair<uint16_t, Extended>> seen;
  int compared = 0;
  for (CGKeyCode macCode = 0; macCode < 0x80; ++macCode) {
    std::optional<PcKey> key = pcKeyAt(macCode);
    if (!key) continue;
    EXPECT_TRUE(seen.insert({key->scanCode, key->extended}).second) << "two keys at " << macCode;
    UINT scan = MapVirtualKeyExW(key->virtualKey, MAPVK_VK_TO_VSC_EX, us);
    // Keypad Enter shares its virtual key with Return, and Windows answers with Return's.
    if (scan == 0 || (key->virtualKey == VK_RETURN && key->extended == Extended::yes)) continue;
    ++compared;
    EXPECT_EQ(scan & 0xFF, key->scanCode) << "mac code " << macCode;
    if ((scan & 0xFF00) == 0xE000) {
      EXPECT_EQ(key->extended, Extended::yes) << "mac code " << macCode;
    }
  }
  EXPECT_GT(compared, 90);
}

// The keys a PC keyboard doubles: their second copies send the 0xE0 prefix, and only they.
TEST(WindowsKeys, ExactlyTheDoubledKeysAreExtended) {
  const std::set<uint8_t> extended = {VK_INSERT, VK_DELETE, VK_HOME,  VK_END,   VK_PRIOR,
                                      VK_NEXT,   VK_LEFT,   VK_RIGHT, VK_UP,    VK_DOWN,
                                      VK_DIVIDE, VK_LWIN,   VK_RWIN,  VK_RMENU, VK_RCONTROL};
  for (CGKeyCode macCode = 0; macCode < 0x80; ++macCode) {
    std::optional<PcKey> key = pcKeyAt(macCode);
    if (!key) continue;
    bool expected = extended.count(key->virtualKey) != 0 || macCode == 0x4C;  // keypad Enter
    EXPECT_EQ(key->extended == Extended::yes, expected) << "mac code " << macCode;
  }
}

TEST(WindowsKeys, KeyInputsCarryBothCodesAndTheExtendedFlag) {
  INPUT left = keyInput(*pcKeyAt(0x7B), KeyMotion::press);
  EXPECT_EQ(left.type, INPUT_KEYBOARD);
  EXPECT_EQ(left.ki.wVk, VK_LEFT);
  EXPECT_EQ(left.ki.wScan, 0x4B);
  EXPECT_EQ(left.ki.dwFlags, DWORD{KEYEVENTF_EXTENDEDKEY});
  INPUT a = keyInput(*pcKeyAt(0x00), KeyMotion::release);
  EXPECT_EQ(a.ki.wVk, 'A');
  EXPECT_EQ(a.ki.dwFlags, DWORD{KEYEVENTF_KEYUP});
}

TEST(WindowsKeys, ModifierChangesPressAndReleaseOnlyWhatDiffers) {
  std::vector<INPUT> inputs;
  appendModifierChanges(kCGEventFlagMaskShift | kCGEventFlagMaskAlternate,
                        kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand, inputs);
  ASSERT_EQ(inputs.size(), 2U);
  EXPECT_EQ(inputs[0].ki.wVk, VK_LSHIFT);
  EXPECT_EQ(inputs[0].ki.dwFlags, DWORD{KEYEVENTF_KEYUP});
  EXPECT_EQ(inputs[1].ki.wVk, VK_LWIN);
  EXPECT_EQ(inputs[1].ki.dwFlags, DWORD{KEYEVENTF_EXTENDEDKEY});
  inputs.clear();
  appendModifierChanges(kModifierFlags, kModifierFlags, inputs);
  EXPECT_TRUE(inputs.empty());
}

TEST(WindowsPointer, PointsBecomeTheNearestPixelOnTheVirtualScreen) {
  const VirtualScreen screen{-1280, -200, 3200, 1280};
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    CGPoint point;
    Pixel pixel;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{-1280, -200}, {-1280, -200}},
      {{10.49, -10.5}, {10, -11}},
      {{1000.5, -100.5}, {1001, -101}},
      {{-5000, 5000}, {-1280, 1079}},
      {{inf, -inf}, {1919, -200}},
      {{nan, nan}, {-1280, -200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixelAt(c.point, screen), c.pixel) << c.point.x << "," << c.point.y;
  }
}

// Windows maps normalised coordinates back to a pixel by truncation, over the last pixel's
// distance from the first (as Wine does) or over the whole size (as some Windows versions do).
// The first must land every pixel exactly; the second at most one pixel short of it, which the
// backend puts right.
TEST(WindowsPointer, AbsoluteMovesLandOnThePixel) {
  const VirtualScreen screens[] = {{0, 0, 1024, 768}, {-1920, -1080, 3840, 2160}, {0, 0, 1, 1}};
  for (const VirtualScreen& screen : screens) {
    for (int x = screen.left; x < screen.left + screen.width; ++x) {
      int y = screen.top + (x - screen.left) % screen.height;
      INPUT input = moveInput({x, y}, screen);
      ASSERT_EQ(input.mi.dwFlags,
                DWORD{MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK});
      ASSERT_GE(input.mi.dx, 0);
      ASSERT_LE(input.mi.dx, 65535);
      auto overLast = [](LONG value, int first, int size) {
        return first + static_cast<int>(int64_t{value} * (size - 1) / 65535);
      };
      auto overSize = [](LONG value, int first, int size) {
        return first + static_cast<int>(int64_t{value} * size / 65536);
      };
      ASSERT_EQ(overLast(input.mi.dx, screen.left, screen.width), x);
      ASSERT_EQ(overLast(input.mi.dy, screen.top, screen.height), y);
      ASSERT_LE(std::abs(overSize(input.mi.dx, screen.left, screen.width) - x), 1);
    }
  }
}

TEST(WindowsPointer, ButtonsPressAndReleaseAndMovesPressNothing) {
  const std::pair<CGEventType, DWORD> cases[] = {
      {kCGEventLeftMouseDown, MOUSEEVENTF_LEFTDOWN},
      {kCGEventLeftMouseUp, MOUSEEVENTF_LEFTUP},
      {kCGEventRightMouseDown, MOUSEEVENTF_RIGHTDOWN},
      {kCGEventRightMouseUp, MOUSEEVENTF_RIGHTUP},
      {kCGEventOtherMouseDown, MOUSEEVENTF_MIDDLEDOWN},
      {kCGEventOtherMouseUp, MOUSEEVENTF_MIDDLEUP},
  };
  for (auto [type, flags] : cases) {
    std::optional<INPUT> input = buttonInput(type);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->mi.dwFlags, flags);
  }
  for (CGEventType type : {kCGEventMouseMoved, kCGEventLeftMouseDragged, kCGEventRightMouseDragged,
                           kCGEventOtherMouseDragged}) {
    EXPECT_FALSE(buttonInput(type));
  }
}

TEST(WindowsWheel, RemaindersAddUpAcrossScrolls) {
  struct Case {
    std::vector<int64_t> pixels;
    std::vector<int32_t> units;
  };
  const Case cases[] = {
      {{100, -100, 0}, {120, -120, 0}},
      {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 2}},
      {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -2}},
      {{1, -1, 3, -3}, {1, -1, 3, -3}},
      {{2, 2, 1}, {2, 2, 2}},
      {{std::numeric_limits<int32_t>::max(), 0}, {std::numeric_limits<int32_t>::max(), 0}},
      // What a single wheel input cannot carry is dropped, not scrolled later.
      {{std::numeric_limits<int32_t>::min(), 5}, {std::numeric_limits<int32_t>::min(), 5}},
      // The horizontal wheel's pixels come negated, the most negative too.
      {{-int64_t{std::numeric_limits<int32_t>::min()}}, {std::numeric_limits<int32_t>::max()}},
  };
  for (const Case& c : cases) {
    WheelAxis axis;
    std::vector<int32_t> units;
    for (int64_t pixels : c.pixels) units.push_back(axis.units(pixels));
    EXPECT_EQ(units, c.units) << ::testing::PrintToString(c.pixels);
  }
  INPUT input = wheelInput(MOUSEEVENTF_HWHEEL, -120);
  EXPECT_EQ(input.mi.dwFlags, DWORD{MOUSEEVENTF_HWHEEL});
  EXPECT_EQ(static_cast<int32_t>(input.mi.mouseData), -120);
}

// What one chunk becomes: Unicode units, or keys, as (virtual key, unit) pairs; a Unicode input
// has no virtual key.
std::vector<std::pair<WORD, WORD>> typed(std::u16string_view chunk, KeyMotion motion) {
  std::vector<INPUT> inputs;
  appendTextInputs(chunk, motion, inputs);
  std::vector<std::pair<WORD, WORD>> result;
  for (const INPUT& input : inputs) {
    EXPECT_EQ(input.type, INPUT_KEYBOARD);
    bool unicode = (input.ki.dwFlags & KEYEVENTF_UNICODE) != 0;
    EXPECT_EQ(unicode, input.ki.wVk == 0);
    EXPECT_EQ((input.ki.dwFlags & KEYEVENTF_KEYUP) != 0, motion == KeyMotion::release);
    result.emplace_back(input.ki.wVk, unicode ? input.ki.wScan : 0);
  }
  return result;
}

TEST(WindowsText, EachChunkIsItsCharacterOrItsUnits) {
  using Typed = std::vector<std::pair<WORD, WORD>>;
  const std::pair<std::u16string, Typed> cases[] = {
      {u"A", {{0, 'A'}}},
      {u"\u00E9", {{0, 0xE9}}},
      {u"\U0001F600", {{0, 0xD83D}, {0, 0xDE00}}},
      {{0xD83D, 'A'}, {{0, 0xFFFD}, {0, 'A'}}},
      {{0xD83D, 0xD83D}, {{0, 0xFFFD}, {0, 0xFFFD}}},
      {{0xDE00}, {{0, 0xFFFD}}},
      {{0xD83D, '\r'}, {{0, 0xFFFD}, {VK_RETURN, 0}}},
      {u"\r", {{VK_RETURN, 0}}},
      {u"\n", {{VK_RETURN, 0}}},
      {u"\t", {{VK_TAB, 0}}},
      {u"\b", {{VK_BACK, 0}}},
      {{0}, {{0, 0}}},
  };
  for (const auto& [chunk, expected] : cases) {
    for (KeyMotion motion : {KeyMotion::press, KeyMotion::release}) {
      EXPECT_EQ(typed(chunk, motion), expected) << ::testing::PrintToString(chunk);
    }
  }
}

}  // namespace

}  // namespace input_relay::windows
