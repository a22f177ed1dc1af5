// A controlling process with bugs: garbage, binary, enormous lines, a reader or a writer that goes
// away. The trace binary must answer every line, change nothing on a malformed one, stay within
// memory proportional to its longest line and run until its input ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "channel/interpreter.h"
#include "channel/relay.h"
#include "tests/reply_check.h"
#include "tests/test_support.h"
#include "trace/journal.h"

// POSIX declares it for no header.
extern char** environ;

namespace input_relay {

namespace {

using namespace std::string_literals;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr long kMebibyte = 1 << 20;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::string content(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
  file.seekg(0);
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

// A file in the test's temporary directory, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test) {
      if (c == '/') c = '_';
    }
    path_ = ::testing::TempDir() + "abuse-" + std::to_string(getpid()) + "-" + test + "-" + name;
  }
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Exit {
  int status = -1;  // the exit status, or 128 plus the signal that ended the process
  long peakBytes = 0;
};

// The environment for a child whose memory is measured: a sanitizer build would otherwise keep
// up to a quarter of a gibibyte of freed blocks in quarantine, which is no memory the relay holds.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> environment;
  std::string sanitizerOptions = "ASAN_OPTIONS=quarantine_size_mb=4";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view variable = *entry;
    if (variable.starts_with("ASAN_OPTIONS=")) {
      sanitizerOptions = std::string(variable) + ":quarantine_size_mb=4";
    } else {
      environment.emplace_back(variable);
    }
  }
  environment.push_back(sanitizerOptions);
  return environment;
}

// Starts the trace binary with `in` and `out` as its standard input and output (-1: closed) and
// SIGPIPE at its default action, whatever the test process does with it.
pid_t spawnTrace(std::vector<std::string> args, int in, int out) {
  args.insert(args.begin(), TRACE_BINARY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (auto [from, to] : {std::pair{in, 0}, std::pair{out, 1}}) {
    if (from < 0) {
      posix_spawn_file_actions_addclose(&actions, to);
    } else {
      posix_spawn_file_actions_adddup2(&actions, from, to);
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = childEnvironment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  // The child starts out charged with the test process's peak memory; Linux lets that peak be
  // brought down to the present.
  std::ofstream("/proc/self/clear_refs") << "5";
  pid_t pid = -1;
  int error = posix_spawn(&pid, TRACE_BINARY, &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// A test that measures the relay keeps its own memory small, since the child is charged with it
// too: it streams big inputs to files, and reads what came out only after the runs.
Exit finish(pid_t pid) {
  Exit result;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakBytes = usage.ru_maxrss * 1024;
  return result;
}

// Runs the trace binary on the file `input`, its replies going to the file `output`.
Exit runOnFiles(std::vector<std::string> args, const std::string& input,
                const std::string& output) {
  int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Exit result = finish(spawnTrace(std::move(args), in, out));
  close(in);
  close(out);
  return result;
}

// The peak memory of the trace binary on a one-line input, with the same options.
long baselineBytes(const std::vector<std::string>& args) {
  TempFile input("baseline-in");
  TempFile output("baseline-out");
  std::ofstream(input.path()) << "M 1 2\n";
  return runOnFiles(args, input.path(), output.path()).peakBytes;
}

// Runs the trace binary on `input` and checks that it ends cleanly, its peak memory above that of
// a one-line run no more than `growth` bytes.
void expectCleanRunWithin(const std::vector<std::string>& args, const std::string& input,
                          const std::string& output, long growth) {
  long baseline = baselineBytes(args);
  Exit exit = runOnFiles(args, input, output);
  EXPECT_EQ(exit.status, 0);
  EXPECT_LE(exit.peakBytes - baseline, growth)
      << "peak " << exit.peakBytes << ", baseline " << baseline << ", allowed growth " << growth;
}

// Writes `head`, then `block` `count` times, then `tail`, without holding the whole input.
void writeInput(const std::string& path, std::string_view head, std::string_view block,
                size_t count, std::string_view tail) {
  std::ofstream file(path, std::ios::binary);
  file << head;
  for (size_t i = 0; i < count; ++i) file << block;
  file << tail;
}

std::string repeated(std::string_view piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

long fileSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return static_cast<long>(file.tellg());
}

void expectEveryReplyKnown(const std::string& out) {
  ASSERT_TRUE(out.empty() || out.back() == '\n');
  std::string_view rest = out;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(line.size() + 1);
    ASSERT_TRUE(isKnownReply(line)) << line.substr(0, 200);
    ASSERT_TRUE(isValidUtf8(line)) << line.substr(0, 200);
  }
}

// Hostile bytes inside tokens: the echo keeps every valid character, NUL included, and replaces
// each maximal ill-formed subsequence by one U+FFFD; malformed lines post nothing.
struct EchoCase {
  std::string line;
  std::string reply;
};

std::string replaced(size_t times) { return repeated(kReplacement, times); }

TEST(Abuse, HostileBytesInTokensAreEchoedAsValidUtf8) {
  const std::vector<EchoCase> cases = {
      {"\xFF\xFE", "err unknown command " + replaced(2)},
      {"A\0B"s, "err unknown command A\0B"s},
      {"\0"s, "err unknown command \0"s},
      {"\xC3", "err unknown command " + replaced(1)},  // cut short by the line's end
      {"x\xE2\x82 1", "err unknown command x" + replaced(1)},
      {"\xED\xA0\x80", "err unknown command " + replaced(3)},  // a surrogate
      {"\xC0\xAF", "err unknown command " + replaced(2)},      // an overlong form
      {"\xF4\x90\x80\x80", "err unknown command " + replaced(4)},
      {"\xF0\x9F\x98\x80 2", "err unknown command \xF0\x9F\x98\x80"},
      {"X\rY", "err unknown command X\rY"},
      {"B d \xFF\0"s, "err unknown button " + replaced(1) + "\0"s},
      {"B u l\xC3\xA9\xFF", "err unknown button l\xC3\xA9" + replaced(1)},
      {"M 1\0 2"s, "err bad move"},
      {"W \xFF 1", "err bad wheel"},
      {"K d 6\xFF", "err bad key"},
      {"T 72\0"s, "err bad text"},
  };
  std::string input;
  std::string expected = "ready\n";
  for (const EchoCase& c : cases) {
    input += c.line + "\n";
    expected += c.reply + "\n";
  }
  ProcessResult result = runTrace(input + "M 7 8\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expected);
  expectEveryReplyKnown(result.out);
  EXPECT_EQ(result.journal, std::vector<std::string>{
                                R"({"type":5,"flags":0,"source":true,"x":7,"y":8,"button":0})"});
}

// One line of 64 MiB, the longest the relay takes, and no line feed, read at the end of input.
// The relay holds the line in a buffer grown by doubling (half as much again while the last step
// copies it) and the error text that echoes it; the reply, up to three bytes for each of the
// line's, is written a piece at a time. Under three times the line in all, which a second copy of
// the token or a list of the line's tokens (16 bytes for every two of the line's) exceeds.
struct HugeLineCase {
  const char* name;
  std::string head;
  std::string piece;  // repeated for 64 MiB
  std::string reply;
  std::string echoPiece;  // after the reply, once for each piece
};

void PrintTo(const HugeLineCase& c, std::ostream* os) { *os << c.name; }

class HugeLine : public ::testing::TestWithParam<HugeLineCase> {};

TEST_P(HugeLine, IsAnsweredWithinMemoryProportionalToIt) {
  const HugeLineCase& c = GetParam();
  constexpr size_t kBlocks = 64;
  const size_t piecesPerBlock = kMebibyte / c.piece.size();
  TempFile input("in");
  TempFile output("out");
  TempFile journal("journal");
  std::vector<std::string> args = {"--journal", journal.path()};
  // Exactly the longest line the relay takes: the head takes the place of the last block's start.
  std::string block = repeated(c.piece, piecesPerBlock);
  writeInput(input.path(), c.head, block, kBlocks - 1, block.substr(c.head.size()));
  long lineBytes = fileSize(input.path());
  expectCleanRunWithin(args, input.path(), output.path(), 3 * lineBytes);

  // The echo is read back a block at a time, as it may be three times the line.
  std::ifstream out(output.path(), std::ios::binary);
  auto next = [&](size_t bytes) {
    std::string text(bytes, '\0');
    out.read(text.data(), static_cast<std::streamsize>(bytes));
    text.resize(static_cast<size_t>(out.gcount()));
    return text;
  };
  std::string head = "ready\n" + c.reply;
  ASSERT_EQ(next(head.size()), head);
  if (!c.echoPiece.empty()) {
    std::string echoBlock = repeated(c.echoPiece, piecesPerBlock);
    for (size_t i = 0; i < kBlocks; ++i) ASSERT_TRUE(next(echoBlock.size()) == echoBlock) << i;
  }
  EXPECT_EQ(next(kMebibyte), "\n");
  EXPECT_EQ(readFile(journal.path()), "");
}

INSTANTIATE_TEST_SUITE_P(Abuse, HugeLine,
                         ::testing::Values(
                             // One token, no byte of it UTF-8: the longest echo there is.
                             HugeLineCase{"OneTokenEchoed", "", "\xFF", "err unknown command ",
                                          std::string(kReplacement)},
                             // About 2^25 tokens, of which the command reads two.
                             HugeLineCase{"ManyTokens", "M", " a", "err bad move", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

// A "T" line of 5,000,000 units. Posting ten million events would only measure the journal, so
// the platform fails the 1001st creation: by then the whole line has been read and checked. The
// relay holds the line and its units, two bytes for at least two of the line's, each in a buffer
// grown by doubling: four times the line at most.
struct LongTextCase {
  const char* name;
  const char* lastUnit;
  const char* reply;
  size_t events;
};

void PrintTo(const LongTextCase& c, std::ostream* os) { *os << c.name; }

class LongText : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(LongText, IsReadWholeBeforeAnythingIsTyped) {
  const LongTextCase& c = GetParam();
  // 72, a surrogate pair, 0 and 65535: four chunks, eight events; a million times over, the
  // last time with its last unit replaced.
  constexpr std::string_view kPattern = " 72 55357 56832 0";
  constexpr size_t kPatterns = 1'000'000;
  TempFile input("in");
  TempFile output("out");
  TempFile journal("journal");
  std::vector<std::string> args = {"--journal", journal.path(), "--fail-create", "1001"};
  writeInput(input.path(), "T", std::string(kPattern) + " 65535", kPatterns - 1,
             std::string(kPattern) + " " + c.lastUnit + "\n");
  long lineBytes = fileSize(input.path());
  expectCleanRunWithin(args, input.path(), output.path(), 4 * lineBytes);
  EXPECT_EQ(readFile(output.path()), "ready\n"s + c.reply + "\n");

  std::vector<std::string> events = lines(readFile(journal.path()));
  ASSERT_EQ(events.size(), c.events);
  constexpr std::array<const char*, 4> kChunks = {"72", "55357,56832", "0", "65535"};
  for (size_t i = 0; i < events.size(); ++i) {
    bool down = i % 2 == 0;
    std::string expected =
        R"({"type":)"s + (down ? "10" : "11") + R"(,"flags":0,"source":true,"key":0,"down":)" +
        (down ? "true" : "false") + R"(,"text":[)" + kChunks[(i / 2) % kChunks.size()] + "]}";
    ASSERT_EQ(events[i], expected) << "event " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Abuse, LongText,
                         ::testing::Values(LongTextCase{"Typed", "65535",
                                                        "err could not make the event", 1000},
                                           LongTextCase{"LastUnitBad", "65536", "err bad text", 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// A million lines of random printable garbage, a fair share of them starting with a command
// letter. Every line is answered as the interpreter alone answers it, and memory does not grow
// with the number of lines.
TEST(Abuse, MillionLinesOfGarbageAreEachAnswered) {
  constexpr size_t kLines = 1'000'000;
  TempFile input("in");
  TempFile output("out");
  TempFile journal("journal");
  std::vector<std::string> args = {"--journal", journal.path(), "--uptime", "5"};
  {
    std::ofstream file(input.path(), std::ios::binary);
    // xorshift: cheap even in a sanitizer build, and the same everywhere.
    uint64_t seed = 20240601;
    auto random = [&seed] {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return seed;
    };
    std::string line;
    for (size_t n = 0; n < kLines; ++n) {
      line.clear();
      size_t length = random() % 40;
      if (random() % 2 == 0) line += "MBWKT"[random() % 5];
      for (size_t i = 0; i < length; ++i) {
        line += random() % 4 == 0 ? ' ' : static_cast<char>('!' + random() % 94);
      }
      file << line << '\n';
    }
  }

  expectCleanRunWithin(args, input.path(), output.path(), 16 * kMebibyte);

  recording::Settings settings;
  settings.uptimes = {5};
  recording::configure(settings);
  FILE* sink = std::tmpfile();
  InputState state = startUp(sink);
  std::fclose(sink);
  std::string expected = "ready\n";
  std::ifstream lineStream(input.path(), std::ios::binary);
  std::string line;
  while (std::getline(lineStream, line)) {
    OperationResult result = execute(line, state);
    if (!result.ok()) expected += "err " + *result.error + "\n";
  }
  std::vector<std::string> expectedJournal;
  for (const EmulatedEvent& event : recording::posted()) {
    expectedJournal.push_back(journalLine(event));
  }

  std::string out = readFile(output.path());
  EXPECT_TRUE(out == expected) << "replies differ; " << out.size() << " bytes, expected "
                               << expected.size();
  expectEveryReplyKnown(out);
  EXPECT_GT(expectedJournal.size(), 0U);
  EXPECT_EQ(lines(readFile(journal.path())), expectedJournal);
}

// The test process must survive its own write to a relay that has gone.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Standard output that takes nothing: a pipe whose reader has gone (each reply fails with EPIPE
// and raises SIGPIPE) or a full device. The relay keeps executing, buffers no lost replies, and
// exits 0 at the end of its input.
enum class DeadOutput { closedPipe, fullDevice };

void PrintTo(DeadOutput output, std::ostream* os) {
  *os << (output == DeadOutput::closedPipe ? "closed pipe" : "full device");
}

class UnwritableOutput : public ::testing::TestWithParam<DeadOutput> {};

TEST_P(UnwritableOutput, DoesNotStopTheRelay) {
  constexpr size_t kRounds = 1000;
  constexpr size_t kTokenBytes = 16 * 1024;
  TempFile journal("journal");
  std::vector<std::string> args = {"--journal", journal.path()};
  long baseline = baselineBytes(args);

  int out = -1;
  if (GetParam() == DeadOutput::closedPipe) {
    int replies[2];
    ASSERT_TRUE(openPipe(replies));
    close(replies[0]);
    out = replies[1];
  } else {
    out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
  }
  int commands[2];
  ASSERT_TRUE(openPipe(commands));
  pid_t pid = spawnTrace(args, commands[0], out);
  close(commands[0]);
  close(out);

  SigpipeIgnored sigpipeIgnored;
  std::string unknown(kTokenBytes, 'x');
  unknown += '\n';
  bool delivered = true;
  for (size_t i = 0; i < kRounds && delivered; ++i) {
    delivered =
        writeAll(commands[1], unknown) && writeAll(commands[1], "M " + std::to_string(i) + " 1\n");
  }
  close(commands[1]);

  Exit exit = finish(pid);
  EXPECT_TRUE(delivered);
  EXPECT_EQ(exit.status, 0);
  EXPECT_LE(exit.peakBytes - baseline, 8 * kMebibyte)
      << "peak " << exit.peakBytes << ", baseline " << baseline;
  std::vector<std::string> events = lines(readFile(journal.path()));
  ASSERT_EQ(events.size(), kRounds);
  EXPECT_EQ(events.back(), R"({"type":5,"flags":0,"source":true,"x":)" +
                               std::to_string(kRounds - 1) + R"(,"y":1,"button":0})");
}

INSTANTIATE_TEST_SUITE_P(Abuse, UnwritableOutput,
                         ::testing::Values(DeadOutput::closedPipe, DeadOutput::fullDevice),
                         [](const auto& test) {
                           return test.param == DeadOutput::closedPipe ? "ClosedPipe"
                                                                       : "FullDevice";
                         });

// Standard input handed over non-blocking: a read that finds nothing yet is no end of input, and
// a line that arrives in parts is executed whole.
TEST(Abuse, NonBlockingInputIsWaitedFor) {
  TempFile journal("journal");
  int commands[2];
  int replies[2];
  ASSERT_TRUE(openPipe(commands));
  ASSERT_TRUE(openPipe(replies));
  fcntl(commands[0], F_SETFL, fcntl(commands[0], F_GETFL) | O_NONBLOCK);
  pid_t pid = spawnTrace({"--journal", journal.path()}, commands[0], replies[1]);
  close(commands[0]);
  close(replies[1]);
  SigpipeIgnored sigpipeIgnored;

  auto readReplies = [&](size_t atLeast) {
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while (text.size() < atLeast && (got = read(replies[0], chunk, sizeof chunk)) > 0) {
      text.append(chunk, static_cast<size_t>(got));
    }
    return text;
  };
  // Once "ready" is out, the relay reads; the pause lets it find the line's first part alone
  // (should it not, the line simply comes whole).
  EXPECT_EQ(readReplies(6), "ready\n");
  EXPECT_TRUE(writeAll(commands[1], "M 12 4"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(writeAll(commands[1], "56\nB d l\nX\n"));
  close(commands[1]);
  EXPECT_EQ(readReplies(SIZE_MAX), "err unknown command X\n");
  close(replies[0]);

  EXPECT_EQ(finish(pid).status, 0);
  EXPECT_EQ(lines(readFile(journal.path())),
            (std::vector<std::string>{
                R"({"type":5,"flags":0,"source":true,"x":12,"y":456,"button":0})",
                R"({"type":1,"flags":0,"source":true,"x":12,"y":456,"button":0,"click":1})"}));
}

// A line with no end in sight: the relay answers it once it is past the longest line it takes,
// drops its bytes as they come, keeps no more than that longest line in memory, and goes on at
// the next line feed or ends at a stop signal, the lines before it executed.
enum class EndlessLineEnd { lineFeed, stopSignal };

void PrintTo(EndlessLineEnd end, std::ostream* os) {
  *os << (end == EndlessLineEnd::lineFeed ? "line feed" : "stop signal");
}

class EndlessLine : public ::testing::TestWithParam<EndlessLineEnd> {};

TEST_P(EndlessLine, IsAnsweredOnceAndNotKept) {
  const bool stopped = GetParam() == EndlessLineEnd::stopSignal;
  TempFile journal("journal");
  std::vector<std::string> args = {"--journal", journal.path()};
  long baseline = baselineBytes(args);
  int commands[2];
  int replies[2];
  ASSERT_TRUE(openPipe(commands));
  ASSERT_TRUE(openPipe(replies));
  pid_t pid = spawnTrace(args, commands[0], replies[1]);
  close(commands[0]);
  close(replies[1]);
  SigpipeIgnored sigpipeIgnored;

  // Four times the longest line, or, when a stop signal ends it, until the relay has gone.
  std::thread writer([&] {
    const std::string block(kMebibyte, 'x');
    bool open = writeAll(commands[1], "M 1 2\n");
    for (int i = 0; open && (stopped || i < 256); ++i) open = writeAll(commands[1], block);
    if (open) writeAll(commands[1], "\nM 3 4\nX\n");
    close(commands[1]);
  });
  std::string out;
  char chunk[256];
  ssize_t got = 0;
  const std::string_view awaited = stopped ? "err line too long\n" : "err unknown command X\n";
  while (!std::string_view(out).ends_with(awaited) &&
         (got = read(replies[0], chunk, sizeof chunk)) > 0) {
    out.append(chunk, static_cast<size_t>(got));
  }
  if (stopped) kill(pid, SIGTERM);
  while ((got = read(replies[0], chunk, sizeof chunk)) > 0)
    out.append(chunk, static_cast<size_t>(got));
  close(replies[0]);
  Exit exit = finish(pid);
  writer.join();

  std::vector<std::string> moves = {R"({"type":5,"flags":0,"source":true,"x":1,"y":2,"button":0})"};
  if (stopped) {
    EXPECT_EQ(exit.status, 128 + SIGTERM);
    EXPECT_EQ(out, "ready\nerr line too long\n");
  } else {
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(out, "ready\nerr line too long\nerr unknown command X\n");
    moves.push_back(R"({"type":5,"flags":0,"source":true,"x":3,"y":4,"button":0})");
  }
  EXPECT_EQ(lines(readFile(journal.path())), moves);
  // The longest line and a read's worth, and the buffer it outgrew while the line was copied.
  EXPECT_LE(exit.peakBytes - baseline, 100 * kMebibyte)
      << "peak " << exit.peakBytes << ", baseline " << baseline;
}

INSTANTIATE_TEST_SUITE_P(Abuse, EndlessLine,
                         ::testing::Values(EndlessLineEnd::lineFeed, EndlessLineEnd::stopSignal),
                         [](const auto& test) {
                           return test.param == EndlessLineEnd::lineFeed ? "ThenALineFeed"
                                                                         : "ThenAStopSignal";
                         });

// Standard input at its end before the first read, or not open at all.
TEST(Abuse, InputThatEndsAtOnceEndsTheRelay) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "empty");
    TempFile output("out");
    TempFile journal("journal");
    int out = open(output.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = closed ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC);
    Exit exit = finish(spawnTrace({"--journal", journal.path()}, in, out));
    if (in >= 0) close(in);
    close(out);
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(readFile(output.path()), "ready\n");
    EXPECT_EQ(readFile(journal.path()), "");
  }
}

}  // namespace

}  // namespace input_relay
