// Left: Windows virtual-key codes, as Windows numbers its keys (letters and digits by the ASCII
// code of the upper-case letter or digit). Right: macOS virtual key codes, which name positions
// on the US ANSI keyboard; what a position types depends on the active layout.
#include "synth/key_tables.h"

#include <array>

namespace input_relay {

namespace {

struct KeyPair {
  int64_t windowsCode;
  CGKeyCode macCode;
};

constexpr KeyPair kKeyCodes[] = {
    {8, 0x33},    // Backspace -> Delete
    {9, 0x30},    // Tab
    {13, 0x24},   // Enter -> Return
    {27, 0x35},   // Escape
    {32, 0x31},   // Space
    {33, 0x74},   // Page Up
    {34, 0x79},   // Page Down
    {35, 0x77},   // End
    {36, 0x73},   // Home
    {37, 0x7B},   // Left Arrow
    {38, 0x7E},   // Up Arrow
    {39, 0x7C},   // Right Arrow
    {40, 0x7D},   // Down Arrow
    {45, 0x72},   // Insert -> Help
    {46, 0x75},   // Delete -> Forward Delete
    {186, 0x29},  // ; :
    {187, 0x18},  // = +
    {188, 0x2B},  // ,
    {189, 0x1B},  // -
    {190, 0x2F},  // .
    {191, 0x2C},  // / ?
    {192, 0x32},  // ` ~
    {219, 0x21},  // [
    {220, 0x2A},  // backslash
    {221, 0x1E},  // ]
    {222, 0x27},  // ' "
    {226, 0x0A},  // additional key of the 102-key keyboard -> ISO section
    {106, 0x43},  // keypad *
    {107, 0x45},  // keypad +
    {109, 0x4E},  // keypad -
    {110, 0x41},  // keypad .
    {111, 0x4B},  // keypad /
    // Letters A to Z.
    {65, 0x00},
    {66, 0x0B},
    {67, 0x08},
    {68, 0x02},
    {69, 0x0E},
    {70, 0x03},
    {71, 0x05},
    {72, 0x04},
    {73, 0x22},
    {74, 0x26},
    {75, 0x28},
    {76, 0x25},
    {77, 0x2E},
    {78, 0x2D},
    {79, 0x1F},
    {80, 0x23},
    {81, 0x0C},
    {82, 0x0F},
    {83, 0x01},
    {84, 0x11},
    {85, 0x20},
    {86, 0x09},
    {87, 0x0D},
    {88, 0x07},
    {89, 0x10},
    {90, 0x06},
    // Digits 0 to 9 of the main block.
    {48, 0x1D},
    {49, 0x12},
    {50, 0x13},
    {51, 0x14},
    {52, 0x15},
    {53, 0x17},
    {54, 0x16},
    {55, 0x1A},
    {56, 0x1C},
    {57, 0x19},
    // Keypad digits 0 to 9; the keypad's 8 and 9 skip 0x5A, which is F20.
    {96, 0x52},
    {97, 0x53},
    {98, 0x54},
    {99, 0x55},
    {100, 0x56},
    {101, 0x57},
    {102, 0x58},
    {103, 0x59},
    {104, 0x5B},
    {105, 0x5C},
    // F1 to F20.
    {112, 0x7A},
    {113, 0x78},
    {114, 0x63},
    {115, 0x76},
    {116, 0x60},
    {117, 0x61},
    {118, 0x62},
    {119, 0x64},
    {120, 0x65},
    {121, 0x6D},
    {122, 0x67},
    {123, 0x6F},
    {124, 0x69},
    {125, 0x6B},
    {126, 0x71},
    {127, 0x6A},
    {128, 0x40},
    {129, 0x4F},
    {130, 0x50},
    {131, 0x5A},
};
static_assert(std::size(kKeyCodes) == 98);

struct ModifierPair {
  int64_t windowsCode;
  ModifierKey key;
};

// Only the left-hand modifiers have codes; each latches its own flag.
constexpr ModifierPair kModifierKeys[] = {
    {160, {0x38, kCGEventFlagMaskShift}},      // Left Shift -> Shift
    {162, {0x3B, kCGEventFlagMaskControl}},    // Left Control -> Control
    {164, {0x3A, kCGEventFlagMaskAlternate}},  // Left Alt -> Option
    {91, {0x37, kCGEventFlagMaskCommand}},     // Left Windows logo -> Command
};

constexpr int64_t kHighestCode = 226;
constexpr uint16_t kNoKey = 0xFFFF;  // no macOS key code is this large

// Indexed by Windows code, for a lookup that is one range check and one load.
constexpr std::array<uint16_t, kHighestCode + 1> kKeyCodeIndex = [] {
  std::array<uint16_t, kHighestCode + 1> index{};
  index.fill(kNoKey);
  for (const KeyPair& pair : kKeyCodes) index[pair.windowsCode] = pair.macCode;
  return index;
}();

}  // namespace

std::optional<ModifierKey> lookupModifierKey(int64_t windowsCode) {
  for (const ModifierPair& pair : kModifierKeys) {
    if (pair.windowsCode == windowsCode) return pair.key;
  }
  return std::nullopt;
}

std::optional<CGKeyCode> lookupKeyCode(int64_t windowsCode) {
  if (windowsCode < 0 || windowsCode > kHighestCode) return std::nullopt;
  uint16_t macCode = kKeyCodeIndex[windowsCode];
  if (macCode == kNoKey) return std::nullopt;
  return macCode;
}

}  // namespace input_relay
