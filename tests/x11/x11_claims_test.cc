// The keycodes that relays lend to text on one X server: claimed apart, bound and given back, and
// taken back from a relay that went away without giving them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "tests/process_helpers.h"
#include "tests/x11/x11_claims_probe.h"
#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

constexpr uint64_t kVoidSymbol = 0xFFFFFF;
constexpr uint32_t kIdeograph = 0x1004E2D;

class X11ClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(notInstalled({"Xvfb"}), "INPUT_RELAY_REQUIRE_XVFB");
    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr);
  }
  std::unique_ptr<XvfbServer> server_;
};

TEST_F(X11ClaimsTest, RelaysAtOnceClaimKeycodesApartAndTakeBackThoseOfOneThatVanished) {
  Claimant first(server_->display());
  Claimant second(server_->display());
  ASSERT_TRUE(first.open() && second.open());
  std::vector<uint8_t> firsts = first.claim();
  std::vector<uint8_t> seconds = second.claim();
  ASSERT_FALSE(firsts.empty());
  ASSERT_FALSE(seconds.empty());
  EXPECT_TRUE(std::is_sorted(firsts.rbegin(), firsts.rend())) << "highest first";
  for (uint8_t keycode : firsts) {
    EXPECT_EQ(std::count(seconds.begin(), seconds.end(), keycode), 0) << int(keycode);
    // Bound to the placeholder, so that programs looking for an empty keycode pass it by.
    std::vector<uint64_t> keysyms = second.keysymsOf(keycode);
    EXPECT_FALSE(keysyms.empty()) << int(keycode);
    EXPECT_EQ(std::set<uint64_t>(keysyms.begin(), keysyms.end()), std::set<uint64_t>{kVoidSymbol})
        << int(keycode);
    EXPECT_TRUE(second.everClaimed(keycode)) << int(keycode);
  }

  first.vanish();
  Claimant third(server_->display());
  ASSERT_TRUE(third.open());
  std::vector<uint8_t> thirds = third.claim();
  for (uint8_t keycode : firsts) {
    EXPECT_EQ(std::count(thirds.begin(), thirds.end(), keycode), 1)
        << int(keycode) << " left behind is taken back";
  }
  for (uint8_t keycode : seconds) {
    EXPECT_EQ(std::count(thirds.begin(), thirds.end(), keycode), 0)
        << int(keycode) << " is still the second's";
  }
}

TEST_F(X11ClaimsTest, ReservedKeycodesAreNeverClaimed) {
  Claimant probe(server_->display());
  ASSERT_TRUE(probe.open());
  std::vector<uint8_t> free = probe.claim();
  ASSERT_GE(free.size(), 2U);
  // Connected before the probe goes: an X server whose last client leaves resets itself, and
  // refuses connections meanwhile.
  Claimant claimant(server_->display());
  ASSERT_TRUE(claimant.open());
  probe.vanish();
  std::vector<int> reserved = {free[0], free[1]};
  std::vector<uint8_t> claimed = claimant.claim(reserved);
  ASSERT_FALSE(claimed.empty());
  for (int keycode : reserved) {
    EXPECT_EQ(std::count(claimed.begin(), claimed.end(), keycode), 0) << keycode;
  }
}

TEST_F(X11ClaimsTest, ALentKeycodeTypesWhatItIsBoundToAndNothingOnceGivenBack) {
  Claimant claimant(server_->display());
  ASSERT_TRUE(claimant.open());
  std::vector<uint8_t> claimed = claimant.claim();
  ASSERT_FALSE(claimed.empty());
  uint8_t keycode = claimed.front();
  claimant.bind(keycode, kIdeograph);
  std::vector<uint64_t> bound = claimant.keysymsOf(keycode);
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(std::set<uint64_t>(bound.begin(), bound.end()), std::set<uint64_t>{kIdeograph});
  claimant.giveBack(keycode);
  EXPECT_TRUE(claimant.keysymsOf(keycode).empty());
}

// On a virtual display a relay borrows keys that have keysyms of their own: one that a relay bound
// to text and then vanished with is taken back by the next, and given back as it was found.
TEST_F(X11ClaimsTest, ABorrowedKeyLeftBoundIsGivenBackAsItWasFound) {
  // Opened first, so that the server has a client left when the first relay goes, and keeps its
  // state.
  Claimant next(server_->display());
  Claimant first(server_->display());
  ASSERT_TRUE(next.open() && first.open());
  std::vector<uint8_t> firsts = first.claim({}, true);
  auto borrowed = std::find_if(firsts.begin(), firsts.end(), [&first](uint8_t keycode) {
    return !first.keysymsOf(keycode).empty();
  });
  ASSERT_NE(borrowed, firsts.end()) << "no key with keysyms was borrowed";
  uint8_t keycode = *borrowed;
  std::vector<uint64_t> found = first.keysymsOf(keycode);
  first.bind(keycode, kIdeograph);
  first.vanish();
  // Even where a keyboard is present, the binding left behind is taken back.
  std::vector<uint8_t> nexts = next.claim();
  EXPECT_EQ(std::count(nexts.begin(), nexts.end(), keycode), 1) << int(keycode);
  next.giveBack(keycode);
  EXPECT_EQ(next.keysymsOf(keycode), found) << int(keycode);
  // Given back as found, it is no longer one to take back where a keyboard is present.
  Claimant last(server_->display());
  ASSERT_TRUE(last.open());
  next.vanish();
  std::vector<uint8_t> lasts = last.claim();
  EXPECT_EQ(std::count(lasts.begin(), lasts.end(), keycode), 0) << int(keycode);
}

}  // namespace

}  // namespace input_relay
