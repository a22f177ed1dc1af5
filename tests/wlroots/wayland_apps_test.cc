// Text typed into the applications people drive, running natively on the wlroots compositor under
// test: a browser, Chromium, which takes a key's character only when it can name the key's
// position (a KeyboardEvent `code`), and a freshly started one at that, which asks the seat for
// its keyboard only once the relay's has appeared; Firefox, with a page of the tests' own too; and
// a GTK 4 and a Qt 6 text window of the tests' own. One window per receiver takes the three texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/browser_text_area.h"
#include "tests/text_window.h"
#include "tests/wlroots/wayland_harness.h"

namespace input_relay::wayland_test {

namespace {

class WaylandAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(missingPrograms(), "INPUT_RELAY_REQUIRE_WAYLAND");
    server = WlrootsServer::start();
    ASSERT_NE(server, nullptr) << nameOf(compositorUnderTest()) << " could not be started";
    server->reachFromHere();
  }

  std::unique_ptr<WlrootsServer> server;
};

// Mixed text, 500 ideographs and every ASCII symbol through one relay, each expected exactly.
void expectTexts(Process& relay, const std::function<std::optional<std::string>()>& received,
                 const std::u32string& mixed) {
  const std::vector<std::pair<const char*, std::u32string>> texts = {
      {"mixed text", mixed},
      {"ideographs", distinctIdeographs(500)},
      {"ASCII", asciiWithEverySymbol(300)}};
  for (const auto& [name, text] : texts) {
    relay.write(textCommand(text) + "\nK d 27\nK u 27\n");
    std::optional<std::string> got = received();
    ASSERT_TRUE(got.has_value()) << "no report of what arrived of the " << name;
    std::string wanted = utf8(text);
    auto differ = std::mismatch(wanted.begin(), wanted.end(), got->begin(), got->end());
    EXPECT_EQ(*got, wanted) << name << ": the first difference after "
                            << (differ.first - wanted.begin()) << " of " << wanted.size()
                            << " bytes; received " << got->size();
  }
}

TEST_F(WaylandAppsTest, ChromiumReceivesMixedTextIdeographsAndEverySymbolExactly) {
  REQUIRE_PROGRAMS(notInstalled({"chromium"}), "INPUT_RELAY_REQUIRE_WAYLAND");
  // Started before any keyboard is on the seat, as the first application of a session is.
  BrowserTextArea chromium(Browser::chromium, {"--ozone-platform=wayland"});
  ASSERT_TRUE(chromium.start()) << "Chromium did not start";
  Process relay({RELAY_BINARY});
  ASSERT_EQ(relay.readLine(), "ready");
  expectTexts(
      relay, [&chromium] { return chromium.received(); }, textOfScripts(1000));
  relay.closeInput();
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

// Firefox takes a key's character whatever its position, emoji whole.
TEST_F(WaylandAppsTest, FirefoxReceivesMixedTextWithEmojiIdeographsAndEverySymbolExactly) {
  REQUIRE_PROGRAMS(notInstalled({"firefox-esr"}), "INPUT_RELAY_REQUIRE_WAYLAND");
  Process relay({RELAY_BINARY});
  ASSERT_EQ(relay.readLine(), "ready");
  BrowserTextArea firefox(Browser::firefox);
  ASSERT_TRUE(firefox.start()) << "Firefox did not start";
  ASSERT_TRUE(firefox.awaitKeys(relay)) << "Firefox got no keyboard focus";
  expectTexts(
      relay, [&firefox] { return firefox.received(); },
      textOfScripts(1000) + U"\U0001F600\U0001F44B\U0001F389\U0001F680");
  relay.closeInput();
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

class WaylandToolkitTest : public WaylandAppsTest, public ::testing::WithParamInterface<Toolkit> {};

// Characters beyond U+FFFF arrive whole in the toolkits: the mixed text has emoji too.
TEST_P(WaylandToolkitTest, ReceivesMixedTextWithEmojiIdeographsAndEverySymbolExactly) {
  const Toolkit& toolkit = GetParam();
  if (std::string(toolkit.program).empty()) {
    REQUIRE_PROGRAMS(std::vector<std::string>{toolkit.name}, "INPUT_RELAY_REQUIRE_WAYLAND");
  }
  Process relay({RELAY_BINARY});
  ASSERT_EQ(relay.readLine(), "ready");
  TextWindow window(toolkit);
  ASSERT_TRUE(window.start()) << toolkit.name << " did not start";
  ASSERT_TRUE(window.awaitKeys(relay)) << toolkit.name << " got no keyboard focus";
  auto received = [&window] { return window.received(); };
  expectTexts(relay, received, textOfScripts(1000) + U"\U0001F600\U0001F44B\U0001F389\U0001F680");
  relay.closeInput();
  EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, WaylandToolkitTest,
                         ::testing::Values(Toolkit{"Gtk4", GTK4_TEXT_WINDOW, "GDK_BACKEND"},
                                           Toolkit{"Qt6", QT6_TEXT_WINDOW, "QT_QPA_PLATFORM"}),
                         [](const ::testing::TestParamInfo<Toolkit>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace

}  // namespace input_relay::wayland_test
