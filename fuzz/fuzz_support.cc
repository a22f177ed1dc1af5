/*
 * Judges one executed command line at a time: executeChecked runs it on the caller's state, then
 * holds the state, the newly posted events and the error text against rules worked out here from
 * the line's own tokens. A broken rule goes to finding, which aborts, so a check that returns has
 * passed. settingsFor turns an input's hash into the platform's behaviour; executeChecked must get
 * the settings the platform was configured with, since they tell whether a failed creation was to
 * be expected. State and recorded events carry over between lines, so an input's lines have to run
 * in order.
 */
#include "fuzz/fuzz_support.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "channel/interpreter.h"
#include "tests/reply_check.h"

namespace input_relay {

namespace {

constexpr CGEventFlags kModifierBits = kCGEventFlagMaskShift | kCGEventFlagMaskControl |
                                       kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand;
constexpr std::string_view kCouldNotMakeEvent = "could not make the event";

// The bit_cast compiles only while ButtonSet is exactly one byte and trivially copyable.
uint8_t bits(ButtonSet buttons) { return std::bit_cast<uint8_t>(buttons); }

// Bit for bit, so that a NaN equals itself and 0 differs from -0.
bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool samePoint(DisplayPoint a, DisplayPoint b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }

bool sameState(const InputState& a, const InputState& b) {
  if (a.source != b.source || !samePoint(a.position, b.position) ||
      bits(a.heldButtons) != bits(b.heldButtons) || a.modifiers != b.modifiers ||
      !sameBits(a.doubleClickInterval, b.doubleClickInterval) ||
      a.lastPress.has_value() != b.lastPress.has_value()) {
    return false;
  }
  // The test above has already returned when just one side has a press, so an empty a.lastPress
  // means both are empty, and past this line both can be dereferenced.
  if (!a.lastPress) return true;
  const LastPress& x = *a.lastPress;
  const LastPress& y = *b.lastPress;
  return x.button == y.button && sameBits(x.at, y.at) && samePoint(x.point, y.point) &&
         x.count == y.count;
}

// Invariants that hold after every line, whether it succeeded or failed: modifiers stay within the
// four latchable flags, held buttons within the lowest three bits, and a remembered press has a
// real button and a count of at least one.
void checkState(const InputState& state, std::string_view line) {
  if ((state.modifiers & ~kModifierBits) != 0) finding("modifiers beyond the four bits", line);
  if ((bits(state.heldButtons) & ~0b111U) != 0) finding("a held button beyond l, r and m", line);
  if (state.lastPress) {
    if (static_cast<uint8_t>(state.lastPress->button) > 2) finding("a last press of no button");
    if (state.lastPress->count < 1) finding("a click count below one", line);
  }
}

// The decimal a well-formed integer token stands for, written as std::to_string writes it.
std::optional<std::string> canonicalInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  // A lone sign or an empty token is no integer, and neither is one with a stray character such as
  // a carriage return.
  if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Working on the digits as text means a token of any length cannot overflow. "+007" becomes "7",
  // "-012" becomes "-12", and "-0" becomes "0" without its sign.
  size_t first = token.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  return (negative ? "-" : "") + std::string(token.substr(first));
}

std::optional<Button> buttonNamed(std::string_view name) {
  if (name == "l") return Button::left;
  if (name == "r") return Button::right;
  if (name == "m") return Button::middle;
  return std::nullopt;
}

// Compares text, so the code must have gone through canonicalInteger first: "+0160" matches Shift
// only once it has become "160".
std::optional<CGEventFlags> modifierOf(std::string_view code) {
  if (code == "160") return kCGEventFlagMaskShift;
  if (code == "162") return kCGEventFlagMaskControl;
  if (code == "164") return kCGEventFlagMaskAlternate;
  if (code == "91") return kCGEventFlagMaskCommand;
  return std::nullopt;
}

bool isCommand(std::string_view token) {
  return token == "M" || token == "B" || token == "W" || token == "K" || token == "T";
}

// An error other than a failed creation: the one text the line's command has for it.
void checkErrorFits(const std::vector<std::string_view>& tokens, const std::string& error,
                    std::string_view line) {
  std::string_view command = tokens[0];
  bool fits = false;
  if (command == "M") {
    fits = error == "bad move";
  } else if (command == "W") {
    fits = error == "bad wheel";
  } else if (command == "T") {
    fits = error == "bad text";
  } else if (command == "B") {
    // With three or more tokens the sole error that fits is an unknown name, so a line such as "B
    // d l" may fail in no other way than by a failed creation.
    fits = tokens.size() < 3
               ? error == "bad button"
               : !buttonNamed(tokens[2]) && error == "unknown button " + std::string(tokens[2]);
  } else if (command == "K") {
    // "no key for" has to quote the number in canonical form, so "K d +0999" may answer "no key
    // for 999" but not "no key for +0999".
    std::optional<std::string> code =
        tokens.size() < 3 ? std::nullopt : canonicalInteger(tokens[2]);
    fits = error == "bad key" || (code && error == "no key for " + *code);
  } else {
    fits = error == "unknown command " + std::string(command);
  }
  if (!fits)
    finding("an error text that does not fit the line",
            "line: " + std::string(line) + "\nerror: " + error);
}

// What a command that got as far as its operation has changed, whether or not its event could be
// made: the state comes first.
void checkStateChange(const std::vector<std::string_view>& tokens, const InputState& state,
                      std::string_view line) {
  // Indexes and dereferences the arguments unchecked: callers come here only after a success or a
  // failed creation, when the command's arguments have already been accepted.
  std::string_view command = tokens[0];
  bool down = tokens.size() > 1 && tokens[1] == "d";
  if (command == "M") {
    // strtod needs a terminated string, which a view into the line is not, hence the copies. The
    // result must match the stored position bit for bit.
    DisplayPoint target{std::strtod(std::string(tokens[1]).c_str(), nullptr),
                        std::strtod(std::string(tokens[2]).c_str(), nullptr)};
    if (!samePoint(state.position, target)) finding("a move that stored another point", line);
  } else if (command == "B") {
    if (state.heldButtons.contains(*buttonNamed(tokens[2])) != down) {
      finding("a button held otherwise than its last command says", line);
    }
  } else if (command == "K") {
    // Other keys latch nothing, so for them there is nothing to compare.
    if (std::optional<CGEventFlags> flag = modifierOf(*canonicalInteger(tokens[2]))) {
      if (((state.modifiers & *flag) != 0) != down) {
        finding("a modifier latched otherwise than its last command says", line);
      }
    }
  }
}

void checkEvents(const std::vector<std::string_view>& tokens, bool succeeded,
                 std::span<const EmulatedEvent> events, std::string_view line) {
  bool text = !tokens.empty() && tokens[0] == "T";
  // A failed command is exempt from the count, and a blank line must post nothing.
  if (succeeded && !text && events.size() != (tokens.empty() ? 0U : 1U)) {
    finding("a command that posted other than one event", line);
  }
  if (text) {
    for (size_t i = 0; i < events.size(); ++i) {
      const EmulatedEvent& event = events[i];
      // Even positions are key-downs and odd ones key-ups. Two units are allowed because a
      // character beyond the basic plane takes a surrogate pair.
      if (event.kind != EventKind::keyboard || event.key != 0 || event.keyDown != (i % 2 == 0) ||
          !event.text || event.text->empty() || event.text->size() > 2) {
        finding("text typed otherwise than as a key-down and key-up of one character", line);
      }
    }
    // Demanded only on success: a creation that fails between the two halves leaves an odd number
    // of events.
    if (succeeded && events.size() % 2 != 0) finding("a character left without its key-up", line);
  }
}

}  // namespace

void finding(std::string_view what, std::string_view detail) {
  // The precision bounds the unterminated views; a zero byte inside the detail still ends its
  // printout early.
  std::fprintf(stderr, "finding: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

uint64_t inputHash(std::string_view input) {
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the same
  // input would run differently there. The multiplication wraps modulo 2^64.
  for (char c : input) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
  return hash;
}

recording::Settings settingsFor(uint64_t hash) {
  recording::Settings settings;
  // Three bits that must all be zero make this a one-in-eight case, as for the source below.
  settings.trusted = (hash & 0x7) != 0;
  settings.sourceAvailable = (hash & 0x38) != 0;
  switch ((hash >> 6) & 0x3) {
    case 0:
      settings.pointer.reset();
      break;
    case 1:
      settings.pointer = CGPoint{-5.5, 1e9};
      break;
    default:
      break;
  }
  settings.doubleClickInterval = ((hash >> 8) & 0x1) != 0 ? 0.5 : 0.0;
  // Readings close enough for double and triple clicks, then one far off, which stays.
  settings.uptimes = {1.0, 1.2, 1.25, 1.3, 9.0};
  // Bit 9 decides whether a creation fails and bits 10 to 13 which one, from 1 to 16: hash 0xE00
  // has bit 9 set and 3 in those four bits, so it inserts 4. The loop fuzzer draws on bits 14 and
  // 15, so a new setting here should leave those alone.
  if (((hash >> 9) & 0x1) != 0) settings.failingCreations.insert(1 + ((hash >> 10) & 0xF));
  return settings;
}

// Runs of spaces give no empty tokens, while tabs and carriage returns stay inside theirs. The
// tokens point into the line and must not outlive it.
std::vector<std::string_view> spaceSeparated(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

std::optional<std::string> executeChecked(std::string_view line, InputState& state,
                                          const recording::Settings& settings) {
  InputState before = state;
  size_t postedBefore = recording::posted().size();
  OperationResult result = execute(line, state);
  // Taken after execute, because events appended during it could move the storage the span points
  // into.
  std::span<const EmulatedEvent> events = std::span(recording::posted()).subspan(postedBefore);
  std::vector<std::string_view> tokens = spaceSeparated(line);

  checkState(state, line);
  if (!result.ok()) {
    const std::string& error = *result.error;
    if (!isKnownReply("err " + error)) finding("an unknown error text", error);
    // A failed creation may leave the state changed and earlier events of a text posted, so here
    // the state is checked for the change the line asked for, not for being untouched.
    if (error == kCouldNotMakeEvent) {
      if (settings.failingCreations.empty()) finding("a creation failed unasked", line);
      if (tokens.empty() || !isCommand(tokens[0])) finding("no event to make", line);
      checkStateChange(tokens, state, line);
    } else {
      if (!events.empty()) finding("an error reply, yet events were posted", line);
      if (!sameState(before, state)) finding("an error reply, yet the state changed", line);
      checkErrorFits(tokens, error, line);
    }
  } else {
    if (tokens.empty() && !sameState(before, state)) finding("a blank line changed the state");
    if (!tokens.empty() && !isCommand(tokens[0])) finding("an unknown command succeeded", line);
    if (!tokens.empty()) checkStateChange(tokens, state, line);
  }
  checkEvents(tokens, result.ok(), events, line);
  for (const EmulatedEvent& event : events) {
    // Compared with the state after the line, so a Shift key-down must already carry Shift itself.
    // Text events keep Shift alone of the latched modifiers.
    CGEventFlags expected = event.text ? state.modifiers & kCGEventFlagMaskShift : state.modifiers;
    if (event.flags != expected) finding("an event without the latched modifiers", line);
  }
  return result.error;
}

}  // namespace input_relay
