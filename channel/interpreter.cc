#include "channel/interpreter.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "synth/operations.h"

namespace input_relay {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isPlainDecimal(std::string_view token) {
  size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  size_t digits = 0;
  bool fullStop = false;
  for (; i < token.size(); ++i) {
    if (isDigit(token[i])) {
      ++digits;
    } else if (token[i] == '.' && !fullStop) {
      fullStop = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t exponentDigits = 0;
    for (; i < token.size() && isDigit(token[i]); ++i) ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == token.size();
}

// Builds the value digit by digit, refusing the first step that leaves the target type's range.
template <typename Int>
std::optional<Int> readInteger(std::string_view token) {
  size_t i = 0;
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return std::nullopt;
  if constexpr (sizeof(Int) < sizeof(int64_t)) {
    // A narrower type is built in 64 bits, where one more digit on a value in its range cannot
    // overflow, so a comparison replaces the overflow checks (text units go through here).
    int64_t value = 0;
    for (; i < token.size(); ++i) {
      if (!isDigit(token[i])) return std::nullopt;
      int64_t digit = token[i] - '0';
      value = negative ? value * 10 - digit : value * 10 + digit;
      if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
        return std::nullopt;
      }
    }
    return static_cast<Int>(value);
  } else {
    // The value one more digit may still be appended to, and the last digit allowed then.
    constexpr Int kMostTenth = std::numeric_limits<Int>::max() / 10;
    constexpr Int kMostLastDigit = std::numeric_limits<Int>::max() % 10;
    constexpr Int kLeastTenth = std::numeric_limits<Int>::min() / 10;
    constexpr Int kLeastLastDigit = -(std::numeric_limits<Int>::min() % 10);
    Int value = 0;
    for (; i < token.size(); ++i) {
      if (!isDigit(token[i])) return std::nullopt;
      Int digit = static_cast<Int>(token[i] - '0');
      if (negative) {
        if (value < kLeastTenth || (value == kLeastTenth && digit > kLeastLastDigit)) {
          return std::nullopt;
        }
        value = value * 10 - digit;
      } else {
        if (value > kMostTenth || (value == kMostTenth && digit > kMostLastDigit)) {
          return std::nullopt;
        }
        value = value * 10 + digit;
      }
    }
    return value;
  }
}

// Up to 15 digits make an integer below 2^53, and 10^15 is exact too, so such a decimal without
// an exponent is one correctly rounded division of two exact doubles: the value strtod gives,
// without copying the token. None for any other token.
std::optional<double> shortDecimal(std::string_view token) {
  static_assert(FLT_EVAL_METHOD == 0, "the division must round to double, and only once");
  static constexpr std::array<double, 16> kPowersOfTen = {
      1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  uint64_t digits = 0;
  size_t count = 0;
  bool fullStop = false;
  size_t fractionDigits = 0;
  for (; i < token.size(); ++i) {
    if (token[i] == '.' && !fullStop) {
      fullStop = true;
      continue;
    }
    if (!isDigit(token[i]) || ++count >= kPowersOfTen.size()) return std::nullopt;
    digits = digits * 10 + static_cast<uint64_t>(token[i] - '0');
    if (fullStop) ++fractionDigits;
  }
  if (count == 0) return std::nullopt;
  // A division by 1 changes nothing, and a division is slow.
  double value = static_cast<double>(digits);
  if (fractionDigits != 0) value /= kPowersOfTen[fractionDigits];
  return negative ? -value : value;
}

// What shortDecimal leaves: strtod rounds correctly and, since the relay never changes the
// locale, reads the full stop as the decimal separator. The grammar check keeps out every notation
// it would also take.
std::optional<double> longDecimal(std::string_view token) {
  if (!isPlainDecimal(token)) return std::nullopt;
  std::string text(token);
  double value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

// Whatever shortDecimal reads is a plain decimal, so it goes first and spares the common case
// a second pass over the token.
std::optional<double> decimal(std::string_view token) {
  if (std::optional<double> value = shortDecimal(token)) return value;
  return longDecimal(token);
}

std::optional<int64_t> truncatedWheelValue(double value) {
  // 2^63 itself is out of range, so the bound is strict; non-finite values fail both tests.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(value);
}

Direction direction(std::string_view token) {
  return token == "d" ? Direction::down : Direction::up;
}

using Tokens = std::vector<std::string_view>;

// Every command but "T" reads at most its first two arguments, so only the command token and those
// two are listed; "T" reads its units straight from the line. A line of millions of tokens thus
// costs no list of millions of views.
constexpr size_t kListedTokens = 3;

// `tokens` holds the line's first tokens only, up to kListedTokens.
using Command = OperationResult (*)(std::string_view line, const Tokens& tokens, InputState&);

// The next token at or after `from`, which then moves past it; none when only spaces are left.
// A plain scan: tokens are a few bytes long, shorter than a library search takes to get going.
std::optional<std::string_view> nextToken(std::string_view line, size_t& from) {
  while (from < line.size() && line[from] == ' ') ++from;
  if (from == line.size()) return std::nullopt;
  size_t start = from;
  while (from < line.size() && line[from] != ' ') ++from;
  return line.substr(start, from - start);
}

OperationResult moveCommand(std::string_view /*line*/, const Tokens& tokens, InputState& state) {
  std::optional<double> x = number(tokens, 1);
  std::optional<double> y = number(tokens, 2);
  if (!x || !y) return OperationResult::failure("bad move");
  return move(state, DisplayPoint{*x, *y});
}

OperationResult buttonCommand(std::string_view /*line*/, const Tokens& tokens, InputState& state) {
  if (tokens.size() < 3) return OperationResult::failure("bad button");
  return press(state, direction(tokens[1]), tokens[2]);
}

OperationResult wheelCommand(std::string_view /*line*/, const Tokens& tokens, InputState& state) {
  std::optional<double> first = number(tokens, 1);
  std::optional<double> second = number(tokens, 2);
  if (!first || !second) return OperationResult::failure("bad wheel");
  std::optional<int64_t> firstValue = truncatedWheelValue(*first);
  std::optional<int64_t> secondValue = truncatedWheelValue(*second);
  if (!firstValue || !secondValue) return OperationResult::failure("bad wheel");
  return wheel(state, *firstValue, *secondValue);
}

OperationResult keyCommand(std::string_view /*line*/, const Tokens& tokens, InputState& state) {
  if (tokens.size() < 3) return OperationResult::failure("bad key");
  std::optional<int64_t> code = readInt64(tokens[2]);
  if (!code) return OperationResult::failure("bad key");
  return key(state, direction(tokens[1]), *code);
}

OperationResult textCommand(std::string_view line, const Tokens& /*tokens*/, InputState& state) {
  // Kept from line to line like the tokens (see execute).
  static std::vector<uint16_t> units;
  units.clear();
  size_t from = 0;
  nextToken(line, from);  // the command token
  while (std::optional<std::string_view> token = nextToken(line, from)) {
    std::optional<uint16_t> unit = readUint16(*token);
    if (!unit) return OperationResult::failure("bad text");
    units.push_back(*unit);
  }
  return type(state, units);
}

struct CommandSpec {
  std::string_view name;
  Command run;
};

constexpr std::array<CommandSpec, 5> kCommands = {{
    {"M", moveCommand},
    {"B", buttonCommand},
    {"W", wheelCommand},
    {"K", keyCommand},
    {"T", textCommand},
}};

}  // namespace

std::vector<std::string_view> tokenize(std::string_view line, size_t limit) {
  std::vector<std::string_view> tokens;
  tokenize(line, tokens, limit);
  return tokens;
}

void tokenize(std::string_view line, std::vector<std::string_view>& tokens, size_t limit) {
  tokens.clear();
  size_t from = 0;
  while (tokens.size() < limit) {
    std::optional<std::string_view> token = nextToken(line, from);
    if (!token) return;
    tokens.push_back(*token);
  }
}

std::optional<double> number(const std::vector<std::string_view>& tokens, int64_t position) {
  if (position < 0 || static_cast<uint64_t>(position) >= tokens.size()) return std::nullopt;
  return decimal(tokens[position]);
}

std::optional<int64_t> readInt64(std::string_view token) { return readInteger<int64_t>(token); }
std::optional<uint16_t> readUint16(std::string_view token) { return readInteger<uint16_t>(token); }

OperationResult execute(std::string_view line, InputState& state) {
  // One thread runs every command, and a line's tokens are done with before the next line
  // comes, so one buffer serves all lines without allocating for each.
  static Tokens tokens;
  tokenize(line, tokens, kListedTokens);
  if (tokens.empty()) return OperationResult::success();
  for (const CommandSpec& command : kCommands) {
    if (tokens[0] == command.name) return command.run(line, tokens, state);
  }
  // Built in place: the token may be most of a 64 MiB line, and a concatenation would hold it
  // twice.
  std::string error = "unknown command ";
  error += tokens[0];
  return OperationResult::failure(std::move(error));
}

}  // namespace input_relay
