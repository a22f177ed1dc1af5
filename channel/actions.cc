/*
 * Turns a command line of actions such as typing, key combinations, clicks and scrolling into the
 * text lines that execute() takes, then runs them. The work has two stages: planActions checks
 * every argument and builds the whole list of lines, and runActions executes that list only when
 * it holds no error, so a mistake in the last argument stops the first action too. Key names pass
 * through keyCodeOfName and then hasKey, and text is checked as UTF-8 and split into UTF-16 units.
 * The action table serves both the usage messages and the decision where optional arguments end.
 */
#include "channel/actions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "channel/check.h"
#include "channel/interpreter.h"
#include "channel/relay.h"
#include "channel/system_io.h"
#include "synth/key_tables.h"

namespace input_relay {

namespace {

// Lookups compare `name` with an already lowered string, so an entry holding a capital letter
// would never match.
struct KeyName {
  std::string_view name;  // lower case
  // Several names may share a code; the table is only searched from name to code.
  int64_t windowsCode;
};

// The names of xdotool's and wtype's key arguments (X keysym names, case-insensitive) and the
// short ones people write, by Windows virtual-key code (Microsoft's "Virtual-Key Codes" table).
// Letters, digits and F1 to F24 are computed; the modifiers are the left-hand keys, the only ones
// the key tables carry.
static const KeyName kKeyNames[] = {
    {"ctrl", 162},
    {"control", 162},
    {"shift", 160},
    {"alt", 164},
    {"option", 164},
    {"super", 91},
    {"win", 91},
    {"cmd", 91},
    {"command", 91},
    {"meta", 91},
    {"return", 13},
    {"enter", 13},
    {"tab", 9},
    {"escape", 27},
    {"esc", 27},
    {"backspace", 8},
    {"delete", 46},
    {"del", 46},
    {"insert", 45},
    {"home", 36},
    {"end", 35},
    {"pageup", 33},
    {"prior", 33},
    {"pagedown", 34},
    {"next", 34},
    {"left", 37},
    {"up", 38},
    {"right", 39},
    {"down", 40},
    {"space", 32},
    {"minus", 189},
    {"-", 189},
    {"equal", 187},
    {"=", 187},
    {"bracketleft", 219},
    {"[", 219},
    {"bracketright", 221},
    {"]", 221},
    {"backslash", 220},
    {"\\", 220},
    {"semicolon", 186},
    {";", 186},
    {"apostrophe", 222},
    {"'", 222},
    {"grave", 192},
    {"`", 192},
    {"comma", 188},
    {",", 188},
    {"period", 190},
    {".", 190},
    {"slash", 191},
    {"/", 191},
    {"less", 226},
    {"kp_multiply", 106},
    {"kp_add", 107},
    {"kp_subtract", 109},
    {"kp_decimal", 110},
    {"kp_divide", 111},
};

// Works byte by byte. The cast to unsigned char matters because std::tolower is undefined for
// negative values, which bytes above 0x7F can be where char is signed.
std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Reads a number from `least` to `most`, both included. A leading sign is refused before parsing,
// so "f+5" does not pass for F5 and a click count cannot be written "+2".
std::optional<int64_t> smallNumber(std::string_view digits, int64_t least, int64_t most) {
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::optional<int64_t> value = readInt64(digits);
  if (!value || *value < least || *value > most) return std::nullopt;
  return value;
}

// keyCodeOfName accepts codes that have no key here, such as most of the range "vk:0" to "vk:255"
// may name, so a combination needs this second check. Ordinary keys and modifiers sit in separate
// tables, and either will do.
bool hasKey(int64_t windowsCode) {
  return lookupKeyCode(windowsCode) || lookupModifierKey(windowsCode);
}

// The text's UTF-16 units, none when it is not well-formed UTF-8 (an argument of the shell may
// hold any bytes).
std::optional<std::vector<uint16_t>> utf16Units(std::string_view text) {
  std::vector<uint16_t> units;
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII
      // characters.
      length = 2;
      value = lead & 0x1FU;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0FU;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07U;
      least = 0x10000;
    } else {
      // What remains is a continuation byte without a lead (0x80 to 0xBF), 0xC0, 0xC1, or a lead
      // from 0xF5 up.
      return std::nullopt;
    }
    // Must come before the loop below, which reads length - 1 further bytes without checking the
    // end of the text.
    if (i + length > text.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0U) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits. For the euro sign, E2 82 AC, the lead gives 2, then
      // 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
      value = (value << 6U) | (byte(i + k) & 0x3FU);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
      return std::nullopt;
    }
    if (value >= 0x10000) {
      // Splits the 20 bits left after the subtraction into a surrogate pair. U+1F600 becomes
      // 0xF600, whose upper ten bits are 0x3D and lower ten 0x200, giving D83D DE00.
      value -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (value >> 10U)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (value & 0x3FFU)));
    } else {
      units.push_back(static_cast<uint16_t>(value));
    }
    i += length;
  }
  return units;
}

// Writes the units in decimal, so "Hi" becomes "T 72 105".
std::string textLine(const std::vector<uint16_t>& units) {
  std::string line = "T";
  for (uint16_t unit : units) line += " " + std::to_string(unit);
  return line;
}

// Each line feed is pressed as Return, the Enter of every desktop: as a character, some systems'
// text would carry it as a line feed, which a terminal in raw mode or a form field takes otherwise.
void addTextLines(const std::vector<uint16_t>& units, std::vector<std::string>& lines) {
  constexpr uint16_t kLineFeed = 10;
  auto start = units.begin();
  while (start != units.end()) {
    auto end = std::find(start, units.end(), kLineFeed);
    // The test keeps a line feed at the start, or two in a row, from producing a "T" line without
    // units: "a\n\nb" gives T 97, two Return presses with their releases, then T 98.
    if (end != start) lines.push_back(textLine(std::vector<uint16_t>(start, end)));
    // Without this break, end + 1 below would step past the end of the vector.
    if (end == units.end()) break;
    lines.emplace_back("K d 13");
    lines.emplace_back("K u 13");
    start = end + 1;
  }
}

// Which key presses an action of keys makes.
enum class KeyStrokes { pressAndRelease, pressOnly, releaseOnly };

// An empty `error` means that `codes` is complete. After an error `codes` may still hold the keys
// resolved before the bad name, so `error` has to be looked at first.
struct KeyPlan {
  std::vector<int64_t> codes;
  std::string error;
};

// Resolves the names between plus signs from left to right and stops at the first bad one:
// "ctrl+c" gives 162 and 67. As '+' only separates, it cannot name a key itself.
KeyPlan keyCombination(std::string_view combination) {
  KeyPlan plan;
  size_t start = 0;
  // The comparison includes the size so that an empty name at the end is seen: in "ctrl+" the
  // second round starts at 5, the size, and reports the empty name. After the last name, start is
  // size + 1 and the loop ends.
  while (start <= combination.size()) {
    size_t end = combination.find('+', start);
    if (end == std::string_view::npos) end = combination.size();
    std::string_view name = combination.substr(start, end - start);
    std::optional<int64_t> code = keyCodeOfName(name);
    if (!code) {
      plan.error = name.empty() ? "an empty key name in '" + std::string(combination) + "'"
                                : "unknown key name '" + std::string(name) + "'";
      return plan;
    }
    if (!hasKey(*code)) {
      plan.error = "no key for '" + std::string(name) + "' (virtual-key code " +
                   std::to_string(*code) + ") on this system";
      return plan;
    }
    plan.codes.push_back(*code);
    start = end + 1;
  }
  return plan;
}

// Presses go in the order written and releases in reverse, so modifiers named first stay held
// around the last key: 162 and 67 give K d 162, K d 67, K u 67, K u 162.
void addKeyLines(const std::vector<int64_t>& codes, KeyStrokes strokes,
                 std::vector<std::string>& lines) {
  if (strokes != KeyStrokes::releaseOnly) {
    for (int64_t code : codes) lines.push_back("K d " + std::to_string(code));
  }
  if (strokes != KeyStrokes::pressOnly) {
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      lines.push_back("K u " + std::to_string(*code));
    }
  }
}

// Matches exact lower case, unlike key names. No value tells planActions that the word is not a
// button and may be a count or the next action.
std::optional<std::string_view> buttonLetter(std::string_view word) {
  if (word == "left") return "l";
  if (word == "right") return "r";
  if (word == "middle") return "m";
  return std::nullopt;
}

// The most clicks and wheel notches an action takes: far beyond any use, and small enough that
// notches of 120 each stay exact.
constexpr int64_t kMostClicks = 100;
constexpr int64_t kMostNotches = 1000000;

struct ActionUsage {
  std::string_view name;
  std::string_view arguments;  // as the messages write them
};

// isActionName searches this table to see where the optional arguments of click and scroll end. An
// action handled in planActions but absent here would be taken for a click count or a DX when it
// follows one of them.
constexpr std::array<ActionUsage, 7> kActions = {{
    {"type", "TEXT (or - for standard input)"},
    {"key", "COMBO"},
    {"down", "COMBO"},
    {"up", "COMBO"},
    {"move", "X Y"},
    {"click", "[left|right|middle] [COUNT]"},
    {"scroll", "DY [DX]"},
}};

std::string needs(std::string_view action) {
  for (const ActionUsage& usage : kActions) {
    if (usage.name == action) {
      return std::string(action) + " needs " + std::string(usage.arguments);
    }
  }
  return std::string(action);
}

}  // namespace

bool isActionName(std::string_view word) {
  return std::any_of(kActions.begin(), kActions.end(),
                     [&](const ActionUsage& usage) { return usage.name == word; });
}

// Tries the computed names first and the table last. "c" gives 67, "7" gives 55, "F5" gives 111 +
// 5 = 116, "kp_7" gives 103 and "vk:13" gives 13. A code returned here need not have a key on this
// system.
std::optional<int64_t> keyCodeOfName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string lower = lowerCase(name);
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') return lower[0] - 'a' + 65;
  if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9') return lower[0] - '0' + 48;
  if (lower.size() >= 2 && lower[0] == 'f') {
    // A number outside 1 to 24 falls through to the table, where "f25" finds nothing and so counts
    // as unknown.
    if (std::optional<int64_t> number = smallNumber(std::string_view(lower).substr(1), 1, 24)) {
      return 111 + *number;
    }
  }
  if (lower.starts_with("kp_")) {
    // Only digits are computed; the other keypad names, such as "kp_add", go on to the table.
    if (lower.size() == 4 && lower[3] >= '0' && lower[3] <= '9') return lower[3] - '0' + 96;
  }
  if (lower.starts_with("vk:")) return smallNumber(std::string_view(lower).substr(3), 0, 255);
  for (const KeyName& key : kKeyNames) {
    if (key.name == lower) return key.windowsCode;
  }
  return std::nullopt;
}

// Walks the arguments once, each action taking its own from the front. Nothing is sent here; the
// one outside effect is reading standard input for "type -".
ActionPlan planActions(std::span<const std::string> arguments,
                       const std::function<std::string()>& readStandardInput) {
  ActionPlan plan;
  // Drops the lines gathered so far, so a plan with an error never carries part of the work.
  auto fail = [&](std::string error) {
    plan.lines.clear();
    plan.error = std::move(error);
    return plan;
  };
  bool inputRead = false;
  size_t i = 0;
  while (i < arguments.size()) {
    // From here `i` is the first argument not yet taken, and `left` counts those after the
    // action's name.
    std::string_view action = arguments[i++];
    size_t left = arguments.size() - i;
    if (action == "type") {
      if (left < 1) return fail(needs(action));
      std::string text = arguments[i++];
      if (text == "-") {
        // The first read runs to the end of the input, so a second would have nothing left to
        // type.
        if (inputRead) return fail("standard input is read once: one 'type -' at most");
        inputRead = true;
        text = readStandardInput();
      }
      std::optional<std::vector<uint16_t>> units = utf16Units(text);
      if (!units) return fail("the text to type is not valid UTF-8");
      addTextLines(*units, plan.lines);
    } else if (action == "key" || action == "down" || action == "up") {
      if (left < 1) return fail(needs(action));
      KeyPlan keys = keyCombination(arguments[i++]);
      if (!keys.error.empty()) return fail(keys.error);
      KeyStrokes strokes = action == "key"    ? KeyStrokes::pressAndRelease
                           : action == "down" ? KeyStrokes::pressOnly
                                              : KeyStrokes::releaseOnly;
      addKeyLines(keys.codes, strokes, plan.lines);
    } else if (action == "move") {
      if (left < 2) return fail(needs(action));
      // Laid out like the words of the finished line, letter first, so the coordinates are checked
      // at positions 1 and 2.
      std::vector<std::string_view> numbers = {"M", arguments[i], arguments[i + 1]};
      if (!number(numbers, 1) || !number(numbers, 2)) {
        return fail("move needs two numbers, not '" + arguments[i] + "' '" + arguments[i + 1] +
                    "'");
      }
      // The arguments are copied as written rather than printed from a parsed value.
      plan.lines.push_back("M " + arguments[i] + " " + arguments[i + 1]);
      i += 2;
    } else if (action == "click") {
      // The button and the count may each be left out; neither can be taken for an action.
      std::string_view button = "l";
      if (i < arguments.size()) {
        if (std::optional<std::string_view> letter = buttonLetter(arguments[i])) {
          button = *letter;
          ++i;
        }
      }
      int64_t count = 1;
      // In "click move 5 5" the word "move" is an action, so the count stays 1. Any other word
      // here must be a valid count, which turns a misspelt action into an error.
      if (i < arguments.size() && !isActionName(arguments[i])) {
        std::optional<int64_t> given = smallNumber(arguments[i], 1, kMostClicks);
        if (!given) {
          return fail("click takes left, right or middle and a count from 1 to " +
                      std::to_string(kMostClicks) + ", not '" + arguments[i] + "'");
        }
        count = *given;
        ++i;
      }
      // Quick presses at one spot: the protocol counts them into a double, triple, ... click.
      for (int64_t k = 0; k < count; ++k) {
        plan.lines.push_back("B d " + std::string(button));
        plan.lines.push_back("B u " + std::string(button));
      }
    } else if (action == "scroll") {
      if (left < 1) return fail(needs(action));
      // Signs are allowed here, unlike in a click count: a negative DY scrolls up.
      std::optional<int64_t> down = readInt64(arguments[i]);
      if (!down || *down < -kMostNotches || *down > kMostNotches) {
        return fail("scroll needs whole numbers of notches, not '" + arguments[i] + "'");
      }
      ++i;
      // Stays 0 when DX is left out. "scroll 3 -1" becomes "W -360 -120": the sign turns for the
      // vertical value only.
      int64_t right = 0;
      if (i < arguments.size() && !isActionName(arguments[i])) {
        std::optional<int64_t> given = readInt64(arguments[i]);
        if (!given || *given < -kMostNotches || *given > kMostNotches) {
          return fail("scroll needs whole numbers of notches, not '" + arguments[i] + "'");
        }
        right = *given;
        ++i;
      }
      // A notch is 120; the protocol's vertical value scrolls up when positive, and y grows
      // downwards, as the pointer's coordinates do.
      plan.lines.push_back("W " + std::to_string(-120 * *down) + " " + std::to_string(120 * right));
    } else {
      return fail("unknown action '" + std::string(action) +
                  "'; the actions are type, key, down, up, move, click and scroll");
    }
  }
  return plan;
}

// Returns 2 when the arguments are wrong, 1 when input reaches no desktop or a line fails, and 0
// otherwise, which includes a run ended by a stop request.
int runActions(std::span<const std::string> arguments, FILE* errors, std::string_view programPath) {
  auto complain = [&](const std::string& text) {
    std::string line = "input-relay: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), errors);
    std::fflush(errors);
  };
  // Called only if the plan meets "type -", so other actions never wait for standard input. A read
  // of size 0 ends the loop.
  ActionPlan plan = planActions(arguments, [] {
    std::string text;
    std::array<char, 65536> buffer{};
    while (size_t size = readInput(standardInput(), buffer.data(), buffer.size())) {
      text.append(buffer.data(), size);
    }
    return text;
  });
  if (!plan.error.empty()) {
    complain(plan.error + "; nothing was done");
    return 2;
  }
  // Comes after the plan is known to be good, so a mistyped argument is reported without starting
  // anything up.
  InputState state = startUpQuietly();
  if (!AXIsProcessTrusted()) {
    std::string obstacles = describeObstacles(platform::examineBackends(), programPath);
    // complain adds a line end of its own, so one at the end here would leave an empty line.
    if (!obstacles.empty() && obstacles.back() == '\n') obstacles.pop_back();
    complain("input reaches no desktop, so nothing was done.\n" + obstacles);
    return 1;
  }
  int status = 0;
  for (const std::string& line : plan.lines) {
    OperationResult result = execute(line, state);
    // Checked before the result, so an error from the line during which the stop was requested is
    // not reported and the status stays 0.
    if (platform::stopRequested()) break;
    if (!result.ok()) {
      platform::flushEvents();
      complain(*result.error);
      status = 1;
      // Later lines may depend on the one that failed, such as a click after a move, so none of
      // them is executed.
      break;
    }
  }
  // Finished, stopped and failed runs all pass through here, flushing before unplugging; the early
  // returns above come before any line is executed.
  platform::flushEvents();
  platform::unplug();
  return status;
}

}  // namespace input_relay
