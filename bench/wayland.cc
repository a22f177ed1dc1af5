// Times text typed into a Wayland terminal until it has arrived, so that no sender is timed only
// for handing requests to a socket, and none gains by dropping work. The terminal runs a shell
// that copies what is typed, unchanged, into OUTPUT:
//   bench_wayland type OUTPUT TEXT INPUT PROGRAM [ARG...]
//       runs PROGRAM with INPUT as its standard input
//   bench_wayland each OUTPUT TEXT LIST PROGRAM [ARG...]
//       runs PROGRAM once for each line of LIST, one after the other, with the line as its last
//       argument
// The clock stops once OUTPUT holds as many bytes as TEXT (UTF-8), or at the last time it grew
// when it stops growing for a while short of that. Each prints "seconds=S wanted=W right=R
// exact=yes|no": the characters of TEXT, how many of them arrived in order, and whether OUTPUT is
// exactly TEXT.
//   bench_wayland window TEXT PROBE INPUT CLIENT [ARG...] -- PROGRAM [ARG...]
//       starts the text window CLIENT (bench/chromium_window), which logs "ready" once loaded and,
//       for an Escape key, "text HEX" (what it holds, UTF-8 in hexadecimal) in a line of a
//       browser's log; runs PROGRAM with PROBE as its standard input until the window tells of a
//       key (it has the keyboard focus), then with INPUT (the text and an Escape), and stops the
//       clock once the window has told what it holds; prints as above
//   bench_wayland chunks TEXT N COMMANDS LIST
//       cuts TEXT into pieces of N characters: one "T" line for each into COMMANDS, and the piece
//       itself as a line of LIST
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace input_relay {

namespace {

// How long OUTPUT may stay the same before what has not arrived counts as lost.
constexpr int64_t kStallNanoseconds = 3'000'000'000;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::u32string codePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += c;
    i += length;
  }
  return out;
}

// The characters of `expected` that arrived in order: the longest common subsequence.
size_t charactersRight(const std::u32string& a, const std::u32string& b) {
  std::vector<uint32_t> row(b.size() + 1, 0);
  for (char32_t c : a) {
    uint32_t diagonal = 0;
    for (size_t j = 1; j <= b.size(); ++j) {
      uint32_t above = row[j];
      row[j] = c == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return row[b.size()];
}

int64_t sizeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

bool exited(pid_t pid) {
  int status = 0;
  pid_t ended = waitpid(pid, &status, WNOHANG);
  if (ended < 0) failSystem("waitpid");
  if (ended == 0) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program under test failed");
  return true;
}

int openOrFail(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) failSystem("cannot open " + path);
  return fd;
}

// Runs each command after the previous one has ended, while watching OUTPUT grow; prints the
// figures.
int timeArrival(const std::string& output, const std::string& textPath,
                const std::vector<std::vector<std::string>>& commands, const std::string& input) {
  std::string expected = readFile(textPath);
  auto wanted = static_cast<int64_t>(expected.size());
  int out = openOrFail("/dev/null", O_WRONLY);
  int64_t start = nowNanoseconds();
  int64_t grew = start;
  int64_t size = sizeOf(output);
  size_t next = 0;
  pid_t running = -1;
  while (true) {
    if (running > 0 && exited(running)) running = -1;
    if (running < 0 && next < commands.size()) {
      int in = openOrFail(input, O_RDONLY);
      running = spawn(commands[next++], in, out);
      close(in);
    }
    int64_t now = nowNanoseconds();
    int64_t current = sizeOf(output);
    if (current != size) {
      size = current;
      grew = now;
    }
    if (size >= wanted && running < 0 && next == commands.size()) break;
    if (running < 0 && next == commands.size() && now - grew > kStallNanoseconds) break;
    usleep(200);
  }
  std::string typed = readFile(output);
  std::u32string a = codePoints(expected);
  std::printf("seconds=%.6f wanted=%zu right=%zu exact=%s\n",
              static_cast<double>(grew - start) / 1e9, a.size(),
              charactersRight(a, codePoints(typed)), typed == expected ? "yes" : "no");
  return 0;
}

// How long a text window may take to start or to tell what it holds before the run fails.
constexpr int64_t kWindowLimitNanoseconds = 120'000'000'000;

// The window's lines, read as they come.
class WindowLines {
 public:
  explicit WindowLines(int fd) : fd_(fd) {}

  // What follows `word` in the next line that holds it (after a double quote, in a browser's log)
  // up to a double quote or the line's end; none when nothing comes within `milliseconds`.
  std::optional<std::string> after(const std::string& word, int milliseconds) {
    int64_t deadline = nowNanoseconds() + int64_t{milliseconds} * 1'000'000;
    while (true) {
      while (std::optional<std::string> line = takeLine(pending_)) {
        size_t at = line->find("\"" + word);
        if (at == std::string::npos) continue;
        std::string rest = line->substr(at + 1 + word.size());
        return rest.substr(0, rest.find('"'));
      }
      int64_t left = deadline - nowNanoseconds();
      if (left <= 0) return std::nullopt;
      pollfd poller{fd_, POLLIN, 0};
      if (poll(&poller, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) continue;
      char chunk[65536];
      ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) fail("the text window ended");
      pending_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

void runWith(const std::vector<std::string>& command, const std::string& input) {
  int in = openOrFail(input, O_RDONLY);
  int out = openOrFail("/dev/null", O_WRONLY);
  waitForSuccess(spawn(command, in, out));
  close(in);
  close(out);
}

// A window that has just appeared may take its first keys before it has the focus, and a browser
// may take a moment to read its keymap: the probe goes again until a key has arrived.
int timeWindow(const std::string& textPath, const std::string& probe, const std::string& input,
               const std::vector<std::string>& client, const std::vector<std::string>& command) {
  std::string expected = readFile(textPath);
  int fromClient[2];
  if (pipe2(fromClient, O_CLOEXEC) != 0) failSystem("pipe2");
  int nothing = openOrFail("/dev/null", O_RDONLY);
  pid_t clientPid = spawn(client, nothing, fromClient[1]);
  close(fromClient[1]);
  close(nothing);
  WindowLines lines(fromClient[0]);
  constexpr int kLimitMilliseconds = kWindowLimitNanoseconds / 1'000'000;
  if (!lines.after("ready", kLimitMilliseconds)) fail("the text window did not start");
  bool focused = false;
  for (int attempt = 0; attempt < 300 && !focused; ++attempt) {
    runWith(command, probe);
    std::optional<std::string> hex = lines.after("text ", 200);
    focused = hex && !hex->empty();
  }
  if (!focused) fail("the text window never received a key");
  // Reports of earlier probes may still come.
  while (lines.after("text ", 500)) {
  }
  int64_t start = nowNanoseconds();
  runWith(command, input);
  std::optional<std::string> hex = lines.after("text ", kLimitMilliseconds);
  if (!hex) fail("the text window did not tell what it holds");
  int64_t elapsed = nowNanoseconds() - start;
  kill(clientPid, SIGTERM);
  waitpid(clientPid, nullptr, 0);
  std::string typed = fromHex(*hex);
  std::u32string a = codePoints(expected);
  std::printf("seconds=%.6f wanted=%zu right=%zu exact=%s\n", static_cast<double>(elapsed) / 1e9,
              a.size(), charactersRight(a, codePoints(typed)), typed == expected ? "yes" : "no");
  return 0;
}

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream stream(readFile(path));
  std::string line;
  while (std::getline(stream, line)) out.push_back(line);
  return out;
}

int chunks(const std::string& textPath, size_t length, const std::string& commandsPath,
           const std::string& listPath) {
  std::u32string text = codePoints(readFile(textPath));
  std::ofstream commands(commandsPath);
  std::ofstream list(listPath);
  for (size_t at = 0; at < text.size(); at += length) {
    std::string command = "T";
    std::string piece;
    for (char32_t c : text.substr(at, length)) {
      if (c >= 0x10000) {
        command += " " + std::to_string(0xD800 + ((c - 0x10000) >> 10));
        command += " " + std::to_string(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        command += " " + std::to_string(static_cast<unsigned>(c));
      }
      // UTF-8 of the piece.
      if (c < 0x80) {
        piece += static_cast<char>(c);
      } else if (c < 0x800) {
        piece += static_cast<char>(0xC0 | (c >> 6));
        piece += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        piece += static_cast<char>(0xE0 | (c >> 12));
        piece += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        piece += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        piece += static_cast<char>(0xF0 | (c >> 18));
        piece += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        piece += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        piece += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    commands << command << '\n';
    list << piece << '\n';
  }
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::signal(SIGPIPE, SIG_IGN);
  if (mode == "type" && argc >= 6) {
    return timeArrival(argv[2], argv[3], {std::vector<std::string>(argv + 5, argv + argc)},
                       argv[4]);
  }
  if (mode == "each" && argc >= 6) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& line : lines(argv[4])) {
      commands.emplace_back(argv + 5, argv + argc);
      commands.back().push_back(line);
    }
    return timeArrival(argv[2], argv[3], commands, "/dev/null");
  }
  if (mode == "window" && argc >= 8) {
    std::vector<std::string> rest(argv + 5, argv + argc);
    auto separator = std::find(rest.begin(), rest.end(), "--");
    if (separator != rest.begin() && separator != rest.end() && separator + 1 != rest.end()) {
      return timeWindow(argv[2], argv[3], argv[4], {rest.begin(), separator},
                        {separator + 1, rest.end()});
    }
  }
  if (mode == "chunks" && argc == 6) {
    return chunks(argv[2], static_cast<size_t>(std::atoi(argv[3])), argv[4], argv[5]);
  }
  fail(
      "usage: bench_wayland type OUTPUT TEXT INPUT PROGRAM [ARG...] | bench_wayland each OUTPUT "
      "TEXT LIST PROGRAM [ARG...] | bench_wayland window TEXT PROBE INPUT CLIENT [ARG...] -- "
      "PROGRAM [ARG...] | bench_wayland chunks TEXT N COMMANDS LIST");
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
