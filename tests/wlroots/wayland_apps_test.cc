// Text typed into the applications people drive, running natively on the wlroots compositor under
// test: a browser, Chromium, which takes a key's character only when it can name the key's
// position (a KeyboardEvent `code`), and a freshly started one at that, which asks the seat for
// its keyboard only once the relay's has appeared. One browser per receiver takes the three texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/chromium_text_area.h"
#include "tests/wlroots/wayland_harness.h"

namespace input_relay::wayland_test {

namespace {

// Mixed text of the scripts people write, from a fixed sequence of numbers (splitmix64): ASCII,
// accented Latin, Greek, Cyrillic, CJK ideographs, kana and Hangul. No character beyond U+FFFF:
// Chromium keeps 16 bits of a key's character, and an emoji arrives as another character (U+1F600
// as U+F600) whatever the relay does.
std::u32string mixedText(size_t length) {
  struct Range {
    char32_t first;
    uint32_t size;
  };
  static const Range kRanges[] = {{0x20, 95},     {0x20, 95},   {0x20, 95},
                                  {0xC0, 64},     {0x3B1, 25},  {0x430, 32},
                                  {0x4E00, 5000}, {0x3041, 86}, {0xAC00, 2000}};
  uint64_t state = 31;
  auto next = [&state](uint64_t bound) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return (z ^ (z >> 31)) % bound;
  };
  std::u32string text;
  while (text.size() < length) {
    const Range& range = kRanges[next(std::size(kRanges))];
    text += static_cast<char32_t>(range.first + next(range.size));
  }
  return text;
}

// Different ideographs, each once: more than one keymap of the relay's holds.
std::u32string ideographs(size_t count) {
  std::u32string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char32_t>(0x4E00 + i * 37);
  return text;
}

// Printable ASCII over and over: every symbol that takes Shift, and those that share a key.
std::u32string ascii(size_t length) {
  std::u32string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char32_t>(0x20 + i % 95);
  return text;
}

class WaylandAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> missing = missingPrograms();
    if (!installed("chromium")) missing.emplace_back("chromium");
    REQUIRE_PROGRAMS(missing, "INPUT_RELAY_REQUIRE_WAYLAND");
    server_ = WlrootsServer::start();
    ASSERT_NE(server_, nullptr) << nameOf(compositorUnderTest()) << " could not be started";
    server_->reachFromHere();
  }

  std::unique_ptr<WlrootsServer> server_;
};

TEST_F(WaylandAppsTest, ChromiumReceivesMixedTextIdeographsAndEverySymbolExactly) {
  // Started before any keyboard is on the seat, as the first application of a session is.
  ChromiumTextArea chromium({"--ozone-platform=wayland"});
  ASSERT_TRUE(chromium.start()) << "Chromium did not start";
  const std::vector<std::pair<const char*, std::u32string>> texts = {
      {"mixed text", mixedText(1000)}, {"ideographs", ideographs(500)}, {"ASCII", ascii(300)}};
  Process relay({RELAY_BINARY});
  ASSERT_EQ(relay.readLine(), "ready");
  for (const auto& [name, text] : texts) {
    relay.write(textCommand(text) + "\nK d 27\nK u 27\n");
    std::optional<std::string> received = chromium.received();
    ASSERT_TRUE(received.has_value()) << "Chromium did not tell what it received of the " << name;
    std::string wanted = utf8(text);
    auto differ = std::mismatch(wanted.begin(), wanted.end(), received->begin(), received->end());
    EXPECT_EQ(*received, wanted) << name << ": the first difference after "
                                 << (differ.first - wanted.begin()) << " of " << wanted.size()
                                 << " bytes; received " << received->size();
  }
  relay.closeInput();
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

}  // namespace

}  // namespace input_relay::wayland_test
