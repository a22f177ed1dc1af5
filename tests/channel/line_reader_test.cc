#include "channel/line_reader.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace input_relay {

namespace {

// A pipe the test writes into while a reader reads the other end.
class Pipe {
 public:
#ifdef _WIN32
  Pipe() { EXPECT_TRUE(CreatePipe(&readEnd_, &writeEnd_, nullptr, 0)); }
  ~Pipe() {
    closeWriteEnd();
    CloseHandle(readEnd_);
  }
#else
  Pipe() {
    int ends[2] = {-1, -1};
    EXPECT_TRUE(openPipe(ends));
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
  }
  ~Pipe() {
    closeWriteEnd();
    close(readEnd_);
  }
#endif
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  InputHandle readEnd() const { return readEnd_; }
  void write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
#ifdef _WIN32
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(writeEnd_, text.data() + done, static_cast<DWORD>(text.size() - done),
                            &written, nullptr));
#else
      ssize_t written = ::write(writeEnd_, text.data() + done, text.size() - done);
      ASSERT_GT(written, 0);
#endif
      done += static_cast<size_t>(written);
    }
  }
  void closeWriteEnd() {
    if (writeEnd_ == kClosed) return;
#ifdef _WIN32
    CloseHandle(writeEnd_);
#else
    close(writeEnd_);
#endif
    writeEnd_ = kClosed;
  }

 private:
#ifdef _WIN32
  static inline const InputHandle kClosed = nullptr;
#else
  static constexpr InputHandle kClosed = -1;
#endif
  InputHandle readEnd_ = kClosed;
  InputHandle writeEnd_ = kClosed;
};

// A line's text, "<too long>" for a line too long.
std::optional<std::string> text(const std::optional<Line>& line) {
  if (!line) return std::nullopt;
  if (line->kind == LineKind::tooLong) return "<too long>";
  return std::string(line->text);
}

// Every line of `input`, written in pieces of `piece` bytes by another thread.
std::vector<std::string> readAll(const std::string& input, size_t piece,
                                 size_t longest = kLongestLine) {
  Pipe pipe;
  std::thread writer([&] {
    for (size_t at = 0; at < input.size(); at += piece) pipe.write(input.substr(at, piece));
    pipe.closeWriteEnd();
  });
  LineReader reader(pipe.readEnd(), nullptr, longest);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = text(reader.next())) lines.push_back(*line);
  writer.join();
  return lines;
}

TEST(LineReaderTest, CutsTheInputAfterEachLineFeedWhereverTheReadsEnd) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string input;
    Lines lines;
  };
  const std::string longLine(300000, 'x');  // several times the first buffer
  const Case cases[] = {
      {"", {}},
      {"\n\n", {"\n", "\n"}},
      {"M 1 2\nB d l\n", {"M 1 2\n", "B d l\n"}},
      {"M 1 2\nM 3 4", {"M 1 2\n", "M 3 4"}},
      {std::string("A\0B\r\n", 5), {std::string("A\0B\r\n", 5)}},
      {"a\n" + longLine + "\nb", {"a\n", longLine + "\n", "b"}},
      {longLine, {longLine}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {1UL, 7UL, 4096UL, 1UL << 20}) {
      if (piece == 1 && c.input.size() > 1000) continue;
      EXPECT_EQ(readAll(c.input, piece), c.lines) << "pieces of " << piece;
    }
  }
}

// Lines longer than the reader takes are each reported once, whether their line feed comes in the
// same read or much later, and the lines around them are untouched. The limit counts every byte
// before the line feed, a carriage return too.
TEST(LineReaderTest, ReportsEachLineTooLongOnceAndGoesOn) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string input;
    Lines lines;
  };
  constexpr size_t kLongest = 100000;  // above the first buffer, so that the buffer grows to it
  const std::string atLimit(kLongest, 'x');
  const std::string over(kLongest + 1, 'x');
  const std::string farOver(10 * kLongest, 'y');
  const Case cases[] = {
      {atLimit + "\nM", {atLimit + "\n", "M"}},
      {atLimit, {atLimit}},
      {over + "\nM 1 2\n", {"<too long>", "M 1 2\n"}},
      {atLimit + "\r\n", {"<too long>"}},
      {"a\n" + farOver + "\n" + farOver + "\nb\n", {"a\n", "<too long>", "<too long>", "b\n"}},
      {farOver, {"<too long>"}},
      {farOver + "\n", {"<too long>"}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{4096}, size_t{1} << 20}) {
      EXPECT_EQ(readAll(c.input, piece, kLongest), c.lines)
          << "line of " << c.input.size() << " bytes, pieces of " << piece;
    }
  }
}

// An endless line is answered before it ends, and its bytes are not kept: the reader reports it
// while the writer is still writing.
TEST(LineReaderTest, ReportsALineTooLongBeforeItEnds) {
  Pipe pipe;
  LineReader reader(pipe.readEnd(), nullptr, 1000);
  pipe.write(std::string(2000, 'z'));
  EXPECT_EQ(text(reader.next()), "<too long>");
  pipe.write(std::string(2000, 'z') + "\nK u 65\n");
  pipe.closeWriteEnd();
  EXPECT_EQ(text(reader.next()), "K u 65\n");
  EXPECT_EQ(reader.next(), std::nullopt);
}

// A controlling process waits for the reply to a line before it writes the next: the line must be
// handed out without waiting for more input.
TEST(LineReaderTest, HandsOutALineAsSoonAsItIsWhole) {
  Pipe pipe;
  LineReader reader(pipe.readEnd());
  pipe.write("K d 65\nK u");
  auto first = std::async(std::launch::async, [&] { return reader.next(); });
  if (first.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    pipe.closeWriteEnd();
    FAIL() << "the whole line waited for more input";
  }
  EXPECT_EQ(text(first.get()), "K d 65\n");
  pipe.write(" 65\n");
  pipe.closeWriteEnd();
  EXPECT_EQ(text(reader.next()), "K u 65\n");
  EXPECT_EQ(reader.next(), std::nullopt);
}

// Whatever gathers events for later is told before each wait for input, and only then: lines
// already read go by without a call, a partial line waits with one.
int waits = 0;
void countWait() { ++waits; }

TEST(LineReader, SaysWhenItIsAboutToWaitForInput) {
  Pipe pipe;
  LineReader reader(pipe.readEnd(), countWait);
  waits = 0;
  pipe.write("M 1 2\nM 3 4\nK d");
  EXPECT_EQ(text(reader.next()), "M 1 2\n");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(text(reader.next()), "M 3 4\n");
  EXPECT_EQ(waits, 1);
  pipe.write(" 65\n");
  EXPECT_EQ(text(reader.next()), "K d 65\n");
  EXPECT_EQ(waits, 2);
  pipe.closeWriteEnd();
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(waits, 3);
}

}  // namespace

}  // namespace input_relay
