// Writes the benchmark's input files, the same bytes on every run and every machine:
//   bench_stream mixed LINES FILE   a mixed command stream; prints how many of its lines are
//                                   malformed (each must be answered by one reply)
//   bench_stream text UNITS FILE    one "T" line of that many UTF-16 units of mixed text
//   bench_stream moves COUNT FILE   that many pointer positions "x y" on a 1024 x 768 screen, the
//                                   last one (1000 700) and no other to the right of x = 900
//   bench_stream typing CHARS FILE  mixed text of that many characters, as UTF-8 in FILE and as
//                                   one "T" line in FILE.relay
//   bench_stream scripts CHARS FILE the same for accented Latin, Greek, Cyrillic, CJK and emoji,
//                                   with ASCII
//   bench_stream ascii CHARS FILE   the same for printable ASCII
//   bench_stream cjk CHARS FILE     the same for CJK ideographs
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "process.h"

namespace input_relay {

namespace {

// splitmix64: tiny, and unlike the standard distributions its output is fixed by its definition.
class Random {
 public:
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t bound) { return next() % bound; }
  bool percent(uint64_t chance) { return below(100) < chance; }

 private:
  uint64_t state_ = 7;
};

// Windows codes that have a key, and the four modifiers that latch.
constexpr std::array<int, 16> kKeys = {8,  9,  13, 27, 32, 37, 38, 39,
                                       40, 46, 65, 67, 86, 88, 90, 112};
constexpr std::array<int, 4> kModifiers = {160, 162, 164, 91};
constexpr std::array<std::string_view, 3> kButtons = {"l", "r", "m"};
constexpr std::array<std::string_view, 8> kMalformed = {"M 10",    "B d",   "W 1 x", "K d",
                                                        "T 65536", "Q 1 2", "B d q", "K d 7"};

std::string direction(Random& random) { return random.percent(50) ? "d" : "u"; }

// One character of text as people type it: mostly ASCII, some accented Latin, CJK and emoji
// (surrogate pairs, when `room` leaves space for two units).
std::u16string character(Random& random, uint64_t room) {
  uint64_t kind = random.below(100);
  if (kind < 10 && room >= 2) {
    return {char16_t{0xD83D}, static_cast<char16_t>(0xDE00 + random.below(0x50))};
  }
  if (kind < 20) return {static_cast<char16_t>(0x4E00 + random.below(0x5000))};
  if (kind < 35) return {static_cast<char16_t>(0xC0 + random.below(0x40))};
  return {static_cast<char16_t>(0x20 + random.below(0x5F))};
}

// A character of one of the scripts that desktops type beyond a US layout: accented Latin, Greek,
// Cyrillic, CJK and emoji, a third of them ASCII.
std::u16string scriptCharacter(Random& random) {
  uint64_t kind = random.below(100);
  if (kind < 10) return {char16_t{0xD83D}, static_cast<char16_t>(0xDE00 + random.below(0x50))};
  if (kind < 25) return {static_cast<char16_t>(0x4E00 + random.below(0x5000))};
  if (kind < 40) return {static_cast<char16_t>(0xC0 + random.below(0x40))};
  if (kind < 52) return {static_cast<char16_t>(0x3B1 + random.below(0x19))};
  if (kind < 65) return {static_cast<char16_t>(0x410 + random.below(0x40))};
  return {static_cast<char16_t>(0x20 + random.below(0x5F))};
}

void appendUnits(const std::u16string& units, std::string& line) {
  for (char16_t unit : units) line += ' ' + std::to_string(static_cast<unsigned>(unit));
}

// Mixed text of exactly `count` units.
void appendUnits(Random& random, uint64_t count, std::string& line) {
  uint64_t written = 0;
  while (written < count) {
    std::u16string units = character(random, count - written);
    appendUnits(units, line);
    written += units.size();
  }
}

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string command(Random& random, uint64_t& malformed) {
  uint64_t kind = random.below(1000);
  if (kind < 1) {
    ++malformed;
    return std::string(kMalformed[random.below(kMalformed.size())]);
  }
  if (kind < 400) {
    std::string line = "M " + std::to_string(random.below(3840)) + ' ';
    if (random.percent(20)) return line + std::to_string(random.below(2160)) + ".5";
    return line + std::to_string(random.below(2160));
  }
  if (kind < 550) {
    return "B " + direction(random) + ' ' + std::string(kButtons[random.below(kButtons.size())]);
  }
  if (kind < 650) {
    auto signedValue = [&] { return std::to_string(static_cast<int>(random.below(721)) - 360); };
    std::string vertical = signedValue();
    return "W " + vertical + ' ' + signedValue();
  }
  if (kind < 850) {
    bool modifier = random.percent(30);
    int code =
        modifier ? kModifiers[random.below(kModifiers.size())] : kKeys[random.below(kKeys.size())];
    return "K " + direction(random) + ' ' + std::to_string(code);
  }
  std::string line = "T";
  appendUnits(random, 1 + random.below(8), line);
  return line;
}

FILE* create(const char* path) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) failSystem(std::string("cannot write ") + path);
  return file;
}

}  // namespace

int run(int argc, char** argv) {
  if (argc != 4) {
    fail("usage: bench_stream mixed|text|moves|typing|scripts|ascii|cjk COUNT FILE");
  }
  std::string_view mode = argv[1];
  if (mode != "mixed" && mode != "text" && mode != "moves" && mode != "typing" &&
      mode != "scripts" && mode != "ascii" && mode != "cjk") {
    fail("unknown mode " + std::string(mode));
  }
  uint64_t count = std::strtoull(argv[2], nullptr, 10);
  Random random;
  FILE* file = create(argv[3]);
  if (mode == "moves") {
    for (uint64_t i = 1; i < count; ++i) {
      std::fprintf(file, "%" PRIu64 " %" PRIu64 "\n", random.below(900), random.below(768));
    }
    std::fprintf(file, "1000 700\n");
  } else if (mode == "typing" || mode == "scripts" || mode == "ascii" || mode == "cjk") {
    std::string utf8;
    std::string line = "T";
    for (uint64_t i = 0; i < count; ++i) {
      std::u16string units = character(random, 2);
      if (mode == "scripts") units = scriptCharacter(random);
      if (mode == "ascii") units.assign(1, static_cast<char16_t>(0x20 + random.below(0x5F)));
      if (mode == "cjk") units.assign(1, static_cast<char16_t>(0x4E00 + random.below(0x5000)));
      // A text that starts with a letter reads as no option on a command line.
      if (i == 0) {
        units.resize(1);
        units[0] = u'x';
      }
      appendUnits(units, line);
      char32_t c = units.size() == 2 ? 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00)
                                     : units[0];
      appendUtf8(c, utf8);
    }
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    FILE* relayFile = create((std::string(argv[3]) + ".relay").c_str());
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), relayFile);
    if (std::fclose(relayFile) != 0) failSystem("cannot finish the file");
  } else if (mode == "mixed") {
    uint64_t malformed = 0;
    for (uint64_t i = 0; i < count; ++i) {
      std::string line = command(random, malformed);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), file);
    }
    std::printf("%" PRIu64 "\n", malformed);
  } else {
    std::string line = "T";
    appendUnits(random, count, line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
  }
  if (std::fclose(file) != 0) failSystem("cannot finish the file");
  return 0;
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
