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

std::vector<std::string> missingWithChromium() {
  std::vector<std::string> missing = missingPrograms();
  if (!installed("chromium")) missing.emplace_back("chromium");
  return missing;
}

class WaylandAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(missingWithChromium(), "INPUT_RELAY_REQUIRE_WAYLAND");
    server = WlrootsServer::start();
    ASSERT_NE(server, nullptr) << nameOf(compositorUnderTest()) << " could not be started";
    server->reachFromHere();
  }

  std::unique_ptr<WlrootsServer> server;
};

TEST_F(WaylandAppsTest, ChromiumReceivesMixedTextIdeographsAndEverySymbolExactly) {
  // Started before any keyboard is on the seat, as the first application of a session is.
  ChromiumTextArea chromium({"--ozone-platform=wayland"});
  ASSERT_TRUE(chromium.start()) << "Chromium did not start";
  const std::vector<std::pair<const char*, std::u32string>> texts = {
      {"mixed text", textOfScripts(1000)},
      {"ideographs", distinctIdeographs(500)},
      {"ASCII", asciiWithEverySymbol(300)}};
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
