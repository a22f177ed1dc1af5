// The shipped relay, run as a controlling process runs it. On a desktop its events are real input
// (on macOS it is built on the system's frameworks), so only lines that post nothing are sent.
#include "tests/test_support.h"

namespace input_relay {

namespace {

TEST(Product, AnswersFailuresInOrderAndExitsAtEndOfInput) {
  ProcessResult result =
      runProcess(RELAY_BINARY, {}, "M 1\n\nB d x\r\n   \nK d 92\nQ 1 2\nT 65536", false);
  std::vector<std::string> out = lines(result.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "ready");
  // Whether this process may post input is the system's answer, not the relay's.
  if (out.size() > 1 && out[1] == "err not-trusted") out.erase(out.begin() + 1);
  EXPECT_EQ(out, (std::vector<std::string>{"ready", "err bad move", "err unknown button x",
                                           "err no key for 92", "err unknown command Q",
                                           "err bad text"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace

}  // namespace input_relay
