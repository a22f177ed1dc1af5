#include "synth/key_tables.h"

#include <limits>

#include "tests/test_support.h"

namespace input_relay {

namespace {

TEST(KeyTables, EveryListedKey) {
  const std::pair<int64_t, CGKeyCode> singles[] = {
      {8, 0x33},   {9, 0x30},   {13, 0x24},  {27, 0x35},  {32, 0x31},  {33, 0x74},  {34, 0x79},
      {35, 0x77},  {36, 0x73},  {37, 0x7B},  {38, 0x7E},  {39, 0x7C},  {40, 0x7D},  {45, 0x72},
      {46, 0x75},  {186, 0x29}, {187, 0x18}, {188, 0x2B}, {189, 0x1B}, {190, 0x2F}, {191, 0x2C},
      {192, 0x32}, {219, 0x21}, {220, 0x2A}, {221, 0x1E}, {222, 0x27}, {226, 0x0A}, {106, 0x43},
      {107, 0x45}, {109, 0x4E}, {110, 0x41}, {111, 0x4B},
  };
  struct Run {
    int64_t first;
    std::vector<CGKeyCode> codes;
  };
  const Run runs[] = {
      {65, {0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22, 0x26, 0x28, 0x25, 0x2E,
            0x2D, 0x1F, 0x23, 0x0C, 0x0F, 0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06}},
      {48, {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19}},
      {96, {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C}},
      {112, {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D,
             0x67, 0x6F, 0x69, 0x6B, 0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A}},
  };
  std::vector<std::pair<int64_t, CGKeyCode>> all(std::begin(singles), std::end(singles));
  for (const Run& run : runs) {
    for (size_t i = 0; i < run.codes.size(); ++i) all.emplace_back(run.first + i, run.codes[i]);
  }
  ASSERT_EQ(all.size(), 98U);
  for (auto [windows, mac] : all) {
    EXPECT_EQ(lookupKeyCode(windows), mac) << windows;
    EXPECT_EQ(lookupModifierKey(windows), std::nullopt) << windows;
  }

  const std::pair<int64_t, ModifierKey> modifiers[] = {{160, {0x38, 0x20000}},
                                                       {162, {0x3B, 0x40000}},
                                                       {164, {0x3A, 0x80000}},
                                                       {91, {0x37, 0x100000}}};
  for (auto [windows, modifier] : modifiers) {
    ASSERT_TRUE(lookupModifierKey(windows)) << windows;
    EXPECT_EQ(lookupModifierKey(windows)->code, modifier.code);
    EXPECT_EQ(lookupModifierKey(windows)->flag, modifier.flag);
    EXPECT_EQ(lookupKeyCode(windows), std::nullopt);
  }
}

TEST(KeyTables, ExactlyTheListedCodesAndNothingTruncated) {
  int accepted = 0;
  for (int64_t code = -70000; code <= 70000; ++code) {
    if (lookupKeyCode(code) || lookupModifierKey(code)) ++accepted;
  }
  EXPECT_EQ(accepted, 102);
  for (int64_t code : {int64_t{16},
                       int64_t{17},
                       int64_t{18},
                       int64_t{92},
                       int64_t{161},
                       int64_t{163},
                       int64_t{165},
                       int64_t{20},
                       int64_t{108},
                       int64_t{132},
                       int64_t{133},
                       int64_t{134},
                       int64_t{135},
                       int64_t{321},
                       int64_t{65 + 65536},
                       int64_t{65} + (int64_t{1} << 32),
                       int64_t{0},
                       int64_t{-1},
                       int64_t{227},
                       std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max()}) {
    EXPECT_FALSE(lookupKeyCode(code) || lookupModifierKey(code)) << code;
  }
}

}  // namespace

}  // namespace input_relay
