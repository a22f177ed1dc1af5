// Times input sent to the X server that DISPLAY names until its effect has arrived, so that no
// program is timed only for handing its requests to a socket, and none gains by dropping work:
//   bench_x11 moves X Y INPUT PROGRAM [ARG...]
//       puts the pointer at (0, 0), runs PROGRAM with INPUT as its standard input, and stops the
//       clock once PROGRAM has exited and the pointer is at (X, Y)
//   bench_x11 processes X Y LIST
//       the same for a series of programs, run one after the other: each line of LIST is one
//       command, its words separated by spaces
//   bench_x11 type CLIENT TEXT INPUT PROGRAM [ARG...]
//       starts the test client CLIENT and waits until it is ready, runs PROGRAM with INPUT as its
//       standard input, then presses a marker key and stops the clock once the client has
//       received it: everything PROGRAM typed has arrived by then
//   bench_x11 terminal XTERM TEXT INPUT PROGRAM [ARG...]
//       starts the terminal XTERM (xterm's path) that writes what it reads, raw, to a file, waits
//       until it is ready and has the keyboard, runs PROGRAM with INPUT as its standard input, then
//       types Control-D and stops the clock once that has reached the file
//   bench_x11 window CLIENT TEXT INPUT PROGRAM [ARG...]
//       starts the text window CLIENT (tests/x11/'s GTK and Qt windows, or bench/chromium_window),
//       which prints "ready" once it takes keys and, for an Escape key, "text HEX" (what it holds,
//       UTF-8 in hexadecimal; a browser's log line may hold that line), puts the pointer on it,
//       runs PROGRAM with INPUT as its standard input, then presses Escape and stops the clock once
//       the window has told what it holds
//   bench_x11 latency COUNT relay|xdotool PROGRAM [ARG...]
//       writes COUNT pointer moves to PROGRAM's standard input, one every millisecond, as "M X Y"
//       or as xdotool's "mousemove X Y", and times each from the writing of its line until a
//       window of its own sees the motion; prints "median_us=M p99_us=P arrived=N"
// Each but latency prints "seconds=S"; type, terminal and window add what the client received
// against TEXT (UTF-8): the presses that typed a character, the characters of TEXT, how many of
// them arrived in order, and whether the text is exactly TEXT: "keys=N wanted=W right=R
// exact=yes|no". Whatever does not arrive within a generous limit fails the run.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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
#include <string_view>
#include <vector>

#include "process.h"

namespace input_relay {

namespace {

// Far beyond any run of the benchmark on a busy machine; only a lost effect takes this long.
constexpr int64_t kLimitNanoseconds = 120'000'000'000;

int openOrFail(const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) failSystem(std::string("cannot open ") + path);
  return fd;
}

std::string readFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) fail(std::string("cannot read ") + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> out;
  std::string word;
  while (stream >> word) out.push_back(word);
  return out;
}

class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) fail("cannot open the display");
  }
  ~Pointer() { XCloseDisplay(display_); }
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;

  void warp(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  bool at(int x, int y) {
    Window root = 0;
    Window child = 0;
    int rootX = -1;
    int rootY = -1;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &windowX,
                  &windowY, &mask);
    return rootX == x && rootY == y;
  }

  // Polls until the pointer is at (x, y); fails once the limit is reached.
  void waitFor(int x, int y, int64_t start) {
    while (!at(x, y)) {
      if (nowNanoseconds() - start > kLimitNanoseconds) {
        fail("the pointer never reached " + std::to_string(x) + "," + std::to_string(y));
      }
      usleep(100);
    }
  }

 private:
  Display* display_;
};

void printSeconds(int64_t nanoseconds) {
  std::printf("seconds=%.6f", static_cast<double>(nanoseconds) / 1e9);
}

int moves(int x, int y, const char* input, const std::vector<std::string>& command) {
  Pointer pointer;
  pointer.warp(0, 0);
  int in = openOrFail(input, O_RDONLY);
  int out = openOrFail("/dev/null", O_WRONLY);
  int64_t start = nowNanoseconds();
  waitForSuccess(spawn(command, in, out));
  pointer.waitFor(x, y, start);
  printSeconds(nowNanoseconds() - start);
  std::printf("\n");
  return 0;
}

int processes(int x, int y, const char* list) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(readFile(list));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) commands.push_back(words(line));
  }
  Pointer pointer;
  pointer.warp(0, 0);
  int in = openOrFail("/dev/null", O_RDONLY);
  int out = openOrFail("/dev/null", O_WRONLY);
  int64_t start = nowNanoseconds();
  for (const std::vector<std::string>& command : commands) waitForSuccess(spawn(command, in, out));
  pointer.waitFor(x, y, start);
  printSeconds(nowNanoseconds() - start);
  std::printf("\n");
  return 0;
}

// The test client's lines, read as they come.
class ClientLines {
 public:
  explicit ClientLines(int fd) : fd_(fd) {}

  // The next line; fails once the limit is reached.
  std::string next(int64_t start) {
    while (true) {
      if (std::optional<std::string> line = takeLine(pending_)) return *line;
      int64_t left = kLimitNanoseconds - (nowNanoseconds() - start);
      if (left <= 0 || !readMore(static_cast<int>(left / 1'000'000))) {
        fail("the test client received too little");
      }
    }
  }

  // Keeps what the client printed within `milliseconds`, for the lines to come.
  void drain(int milliseconds) { readMore(milliseconds); }

 private:
  bool readMore(int milliseconds) {
    pollfd poller{fd_, POLLIN, 0};
    if (poll(&poller, 1, milliseconds) <= 0) return false;
    char chunk[65536];
    ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got <= 0) fail("the test client ended");
    pending_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  int fd_;
  std::string pending_;
};

// The client's "text=" field with its \xNN escapes undone.
std::string typedText(const std::string& line) {
  size_t field = line.find(" text=");
  if (field == std::string::npos) return "";
  std::string_view escaped = std::string_view(line).substr(field + 6);
  std::string text;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
      text += static_cast<char>(
          std::strtol(std::string(escaped.substr(i + 2, 2)).c_str(), nullptr, 16));
      i += 3;
    } else {
      text += escaped[i];
    }
  }
  return text;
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

// How many characters of `expected` arrived, in order: the longest common subsequence of the two
// texts, so that a lost or a wrong character counts once however far it shifts the rest.
size_t charactersRight(const std::string& expected, const std::string& typed) {
  std::u32string a = codePoints(expected);
  std::u32string b = codePoints(typed);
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

size_t characters(const std::string& utf8) {
  size_t count = 0;
  for (char byte : utf8) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Whether `pid` has ended; fails unless it exited with status 0.
bool exited(pid_t pid) {
  int status = 0;
  pid_t ended = waitpid(pid, &status, WNOHANG);
  if (ended < 0) failSystem("waitpid");
  if (ended == 0) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program under test failed");
  return true;
}

// The key that marks the end of what the program under test typed: F20 (evdev code 190), which
// no sender here rebinds.
constexpr unsigned kMarkerKeycode = 198;

int type(const char* client, const char* textPath, const char* input,
         const std::vector<std::string>& command) {
  std::string expected = readFile(textPath);
  std::signal(SIGPIPE, SIG_IGN);
  // Opened before the client starts, which nothing would stop if they failed.
  int in = openOrFail(input, O_RDONLY);
  int out = openOrFail("/dev/null", O_WRONLY);
  int fromClient[2];
  if (pipe2(fromClient, O_CLOEXEC) != 0) failSystem("pipe2");
  int nothing = openOrFail("/dev/null", O_RDONLY);
  pid_t clientPid = spawn({client}, nothing, fromClient[1]);
  close(fromClient[1]);
  ClientLines lines(fromClient[0]);
  int64_t readyBy = nowNanoseconds();
  while (lines.next(readyBy) != "ready") {
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) fail("cannot open the display");
  int64_t start = nowNanoseconds();
  pid_t pid = spawn(command, in, out);
  // The client is read all the while: one that stalls on a full pipe reads its events late, when
  // the keymap they were typed with may have changed.
  while (!exited(pid)) lines.drain(1);
  // Both senders wait for the server to take their last request before they exit, so the
  // marker's events come after all of theirs.
  XTestFakeKeyEvent(display, kMarkerKeycode, True, CurrentTime);
  XTestFakeKeyEvent(display, kMarkerKeycode, False, CurrentTime);
  XSync(display, False);
  std::string typed;
  size_t keys = 0;
  std::string marker = "keypress keycode=" + std::to_string(kMarkerKeycode) + " ";
  while (true) {
    std::string line = lines.next(start);
    if (line.rfind("keypress ", 0) != 0) continue;
    if (line.rfind(marker, 0) == 0) break;
    std::string text = typedText(line);
    // Presses that type nothing (a Shift the sender holds, say) are not characters.
    if (text.empty()) continue;
    typed += text;
    ++keys;
  }
  int64_t elapsed = nowNanoseconds() - start;
  XCloseDisplay(display);
  kill(clientPid, SIGTERM);
  waitpid(clientPid, nullptr, 0);
  printSeconds(elapsed);
  std::printf(" keys=%zu wanted=%zu right=%zu exact=%s\n", keys, characters(expected),
              charactersRight(expected, typed), typed == expected ? "yes" : "no");
  return 0;
}

void printTyped(int64_t elapsed, size_t keys, const std::string& expected,
                const std::string& typed) {
  printSeconds(elapsed);
  std::printf(" keys=%zu wanted=%zu right=%zu exact=%s\n", keys, characters(expected),
              charactersRight(expected, typed), typed == expected ? "yes" : "no");
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A terminal, unlike the test client, fetches the keymap anew for each rebinding and translates
// keys through its input method: what a real application receives.
int terminal(const char* xterm, const char* textPath, const char* input,
             const std::vector<std::string>& command) {
  std::string expected = readFile(textPath);
  char directory[] = "/tmp/bench_x11_XXXXXX";
  if (mkdtemp(directory) == nullptr) failSystem("mkdtemp");
  std::string ready = std::string(directory) + "/ready";
  std::string typed = std::string(directory) + "/typed";
  int in = openOrFail(input, O_RDONLY);
  int out = openOrFail("/dev/null", O_WRONLY);
  // Raw, so that no line length limit applies and Control-D arrives as a byte.
  pid_t terminalPid = spawn({xterm, "-u8", "-geometry", "80x24+0+0", "-e", "sh", "-c",
                             "stty raw -echo; : > \"$1\"; exec cat > \"$2\"", "sh", ready, typed},
                            openOrFail("/dev/null", O_RDONLY), out);
  int64_t startedAt = nowNanoseconds();
  while (!fileExists(ready)) {
    if (nowNanoseconds() - startedAt > kLimitNanoseconds) fail("the terminal did not start");
    usleep(10000);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) fail("cannot open the display");
  // Without a window manager, keys go to the window under the pointer.
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 40, 40);
  XSync(display, False);
  usleep(200000);
  int64_t start = nowNanoseconds();
  waitForSuccess(spawn(command, in, out));
  constexpr unsigned kControlKeycode = 37;
  constexpr unsigned kDKeycode = 40;
  XTestFakeKeyEvent(display, kControlKeycode, True, CurrentTime);
  XTestFakeKeyEvent(display, kDKeycode, True, CurrentTime);
  XTestFakeKeyEvent(display, kDKeycode, False, CurrentTime);
  XTestFakeKeyEvent(display, kControlKeycode, False, CurrentTime);
  XSync(display, False);
  std::string received;
  while (received.empty() || received.back() != '\x04') {
    if (nowNanoseconds() - start > kLimitNanoseconds) fail("the terminal received too little");
    usleep(1000);
    received = readFile(typed.c_str());
  }
  int64_t elapsed = nowNanoseconds() - start;
  received.pop_back();
  XCloseDisplay(display);
  kill(terminalPid, SIGTERM);
  waitpid(terminalPid, nullptr, 0);
  std::remove(ready.c_str());
  std::remove(typed.c_str());
  rmdir(directory);
  printTyped(elapsed, 0, expected, received);
  return 0;
}

// A browser's log line holds more than the window's own line: the line is found by its words.
std::optional<std::string> windowLine(const std::string& line, const std::string& word) {
  size_t at = line.rfind(word, 0) == 0 ? 0 : line.find("\"" + word);
  if (at == std::string::npos) return std::nullopt;
  if (line[at] == '"') ++at;
  std::string rest = line.substr(at + word.size());
  return rest.substr(0, rest.find('"'));
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

int window(const char* client, const char* textPath, const char* input,
           const std::vector<std::string>& command) {
  std::string expected = readFile(textPath);
  std::signal(SIGPIPE, SIG_IGN);
  int in = openOrFail(input, O_RDONLY);
  int out = openOrFail("/dev/null", O_WRONLY);
  int fromClient[2];
  if (pipe2(fromClient, O_CLOEXEC) != 0) failSystem("pipe2");
  int nothing = openOrFail("/dev/null", O_RDONLY);
  pid_t clientPid = spawn({client}, nothing, fromClient[1]);
  close(fromClient[1]);
  ClientLines lines(fromClient[0]);
  int64_t readyBy = nowNanoseconds();
  while (!windowLine(lines.next(readyBy), "ready")) {
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) fail("cannot open the display");
  // Without a window manager, keys go to the window under the pointer.
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 40, 40);
  XSync(display, False);
  usleep(200000);
  int64_t start = nowNanoseconds();
  pid_t pid = spawn(command, in, out);
  while (!exited(pid)) lines.drain(1);
  constexpr unsigned kEscapeKeycode = 9;
  XTestFakeKeyEvent(display, kEscapeKeycode, True, CurrentTime);
  XTestFakeKeyEvent(display, kEscapeKeycode, False, CurrentTime);
  XSync(display, False);
  std::optional<std::string> hex;
  while (!(hex = windowLine(lines.next(start), "text "))) {
  }
  int64_t elapsed = nowNanoseconds() - start;
  XCloseDisplay(display);
  kill(clientPid, SIGTERM);
  waitpid(clientPid, nullptr, 0);
  printTyped(elapsed, 0, expected, fromHex(*hex));
  return 0;
}

int latency(int count, const std::string& format, const std::vector<std::string>& command) {
  if (count <= 0 || count > 1000) fail("latency: 1 to 1000 moves");
  std::signal(SIGPIPE, SIG_IGN);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) fail("cannot open the display");
  // A window over the whole screen that no window manager handles: the receiving client.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = PointerMotionMask | StructureNotifyMask;
  Window window =
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1024, 768, 0, CopyFromParent,
                    InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(display, window);
  XEvent event;
  XWindowEvent(display, window, StructureNotifyMask, &event);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0);
  XSync(display, False);
  // Move i goes to (10 + i, 100 or 300): its x tells which move a motion is.
  auto xOf = [](int i) { return 10 + i; };
  auto yOf = [](int i) { return i % 2 == 0 ? 100 : 300; };
  int toProgram[2];
  if (pipe2(toProgram, O_CLOEXEC) != 0) failSystem("pipe2");
  pid_t pid = spawn(command, toProgram[0], openOrFail("/dev/null", O_WRONLY));
  close(toProgram[0]);
  usleep(500000);  // started, for either program
  std::vector<int64_t> written(static_cast<size_t>(count), 0);
  std::vector<int64_t> seen(static_cast<size_t>(count), 0);
  int arrived = 0;
  auto collect = [&] {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.type != MotionNotify) continue;
      int i = event.xmotion.x_root - 10;
      if (i < 0 || i >= count || seen[static_cast<size_t>(i)] != 0) continue;
      if (event.xmotion.y_root != yOf(i)) continue;
      seen[static_cast<size_t>(i)] = nowNanoseconds();
      ++arrived;
    }
  };
  constexpr int64_t kInterval = 1'000'000;
  int64_t start = nowNanoseconds();
  for (int i = 0; i < count; ++i) {
    while (nowNanoseconds() < start + i * kInterval) {
      collect();
      usleep(50);
    }
    std::string line = (format == "relay" ? "M " : "mousemove ") + std::to_string(xOf(i)) + " " +
                       std::to_string(yOf(i)) + "\n";
    written[static_cast<size_t>(i)] = nowNanoseconds();
    if (write(toProgram[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      failSystem("write");
    }
  }
  close(toProgram[1]);
  int64_t lastWrite = nowNanoseconds();
  while (arrived < count && nowNanoseconds() - lastWrite < 30'000'000'000) {
    collect();
    usleep(50);
  }
  waitForSuccess(pid);
  std::vector<int64_t> latencies;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] != 0) latencies.push_back(seen[i] - written[i]);
  }
  if (latencies.empty()) fail("no move arrived");
  std::sort(latencies.begin(), latencies.end());
  auto at = [&latencies](double share) {
    size_t index = static_cast<size_t>(share * static_cast<double>(latencies.size() - 1));
    return static_cast<double>(latencies[index]) / 1000.0;
  };
  std::printf("median_us=%.0f p99_us=%.0f arrived=%d\n", at(0.5), at(0.99), arrived);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "moves" && argc >= 6) {
    return moves(std::atoi(argv[2]), std::atoi(argv[3]), argv[4],
                 std::vector<std::string>(argv + 5, argv + argc));
  }
  if (mode == "processes" && argc == 5) {
    return processes(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  }
  if (mode == "terminal" && argc >= 6) {
    return terminal(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
  }
  if (mode == "window" && argc >= 6) {
    return window(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
  }
  if (mode == "latency" && argc >= 5) {
    return latency(std::atoi(argv[2]), argv[3], std::vector<std::string>(argv + 4, argv + argc));
  }
  if (mode == "type" && argc >= 6) {
    return type(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
  }
  fail(
      "usage: bench_x11 moves X Y INPUT PROGRAM [ARG...] | bench_x11 processes X Y LIST | "
      "bench_x11 type CLIENT TEXT INPUT PROGRAM [ARG...] | "
      "bench_x11 terminal XTERM TEXT INPUT PROGRAM [ARG...] | "
      "bench_x11 window CLIENT TEXT INPUT PROGRAM [ARG...] | "
      "bench_x11 latency COUNT relay|xdotool PROGRAM [ARG...]");
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
