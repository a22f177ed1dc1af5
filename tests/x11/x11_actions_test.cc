// The relay called from a shell on a real X server: the actions' text and keys as a terminal
// (xterm, in raw mode, so that Return and Control-C arrive as the bytes they type) reads them, and
// the pointer where the server puts it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

class X11ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PROGRAMS(withXvfb(notInstalled({"xterm"})), "INPUT_RELAY_REQUIRE_XVFB");
    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr);
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    connection_ = std::make_unique<XConnection>(server_->display());
    ASSERT_TRUE(connection_->open());
    typed_ = ::testing::TempDir() + "x11_actions_" + std::to_string(getpid());
    std::remove(typed_.c_str());
    terminal_ = std::make_unique<Process>(
        std::vector<std::string>{"xterm", "-u8", "-geometry", "80x24+0+0", "-e", "sh", "-c",
                                 "stty raw -echo; exec cat > \"$1\"", "sh", typed_});
    ASSERT_TRUE(appears(typed_));
    // Without a window manager, keys go to the window under the pointer.
    connection_->warpPointer(40, 40);
    auto deadline = Clock::now() + kWaitLimit;
    while (!connection_->pointerOverWindow() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(connection_->pointerOverWindow());
  }

  void TearDown() override {
    terminal_.reset();
    if (connection_) connection_->close();
    std::remove(typed_.c_str());
  }

  // Calls the relay with the actions and expects them done: status 0 and nothing printed.
  void expectDone(const std::vector<std::string>& actions, const std::string& input = "") {
    ShellCall call = callFromShell(RELAY_BINARY, actions, input);
    EXPECT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(call.out, "");
    EXPECT_EQ(call.err, "");
  }

  // What the terminal has read once `size` bytes have arrived, or the wait limit has passed.
  std::string typed(size_t size) const {
    auto deadline = Clock::now() + kWaitLimit;
    std::string text = contents(typed_);
    while (text.size() < size && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = contents(typed_);
    }
    return text;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XConnection> connection_;
  std::unique_ptr<Process> terminal_;
  std::string typed_;
};

TEST_F(X11ActionsTest, TextAndKeysArriveInOrderAsTyped) {
  const std::string text = "caf\u00e9 \u2615 \u4e2d\u6587 \U0001f44b $%^&";
  expectDone({"type", text});
  // A line feed is typed as Enter, which a terminal in raw mode reads as a carriage return.
  expectDone({"type", "-"}, "h\u00e9llo\nw\u00f6rld");
  expectDone({"key", "shift+a", "key", "ctrl+c"});
  expectDone({"type", "x", "key", "Return", "type", "y"});
  std::string expected = text + "h\u00e9llo\rw\u00f6rld" + "A\x03" + "x\ry";
  EXPECT_EQ(typed(expected.size()), expected);
}

// Refused actions type nothing, not even those before the fault: what the terminal reads after
// them is only what a sound call typed.
TEST_F(X11ActionsTest, RefusedActionsTypeNothing) {
  for (const std::vector<std::string>& actions :
       {std::vector<std::string>{"frobnicate"},
        std::vector<std::string>{"type", "abc", "key", "ctrl+nosuchkey"}}) {
    ShellCall call = callFromShell(RELAY_BINARY, actions);
    EXPECT_EQ(call.status, 2);
    EXPECT_EQ(call.out, "");
    EXPECT_EQ(call.err.rfind("input-relay: ", 0), 0U) << call.err;
  }
  // A character that X11 has no key for is refused whole, with the reply's words.
  ShellCall untypable = callFromShell(RELAY_BINARY, {"type", "ab\x01"});
  EXPECT_EQ(untypable.status, 1);
  EXPECT_EQ(untypable.out, "");
  EXPECT_EQ(untypable.err, "input-relay: cannot type U+0001\n");
  expectDone({"type", "z"});
  EXPECT_EQ(typed(1), "z");
}

TEST_F(X11ActionsTest, MovePutsThePointerThere) {
  expectDone({"move", "123", "45"});
  EXPECT_EQ(connection_->pointer(), std::make_pair(123, 45));
}

}  // namespace

}  // namespace input_relay
