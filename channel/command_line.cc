/*
 * Parses the relay's arguments before anything starts and answers what needs no relay.
 * answerRelayCommandLine either finishes the matter itself, through answerInfo or usageError, and
 * returns their exit status, or fills a RelayRequest and returns -1 for the caller to go on.
 * Options come first; the first argument without a leading dash ends them, and it and all that
 * follow are handed over unread as actions.
 */
#include "channel/command_line.h"

#include <algorithm>
#include <string>

#ifndef INPUT_RELAY_VERSION
#error "INPUT_RELAY_VERSION comes from the CMake project's version"
#endif

namespace input_relay {

namespace {

// answerInfo puts "usage: input-relay " in front, which is why the first line starts with the
// options. That line repeats kRelayUsage, so a change to one belongs in the other.
constexpr std::string_view kRelayHelp =
    "[--check] [--backend NAME] | [--backend NAME] ACTION... | --help | --version\n"
    "Turn lines of text on standard input into pointer, scroll-wheel, keyboard and text input.\n"
    "\n"
    "Each line is one command; only failures are answered, on standard output, after \"ready\":\n"
    "  M x y           move the pointer to (x, y), in global display coordinates\n"
    "  B d|u l|r|m     press or release the left, right or middle mouse button\n"
    "  W v h           scroll vertically and horizontally (120 is 100 pixels)\n"
    "  K d|u code      press or release a key, by Windows virtual-key code\n"
    "  T unit...       type text, given as UTF-16 code units in decimal\n"
    "The relay exits with status 0 when its input ends.\n"
    "\n"
    "Actions, from a shell: done in order, then the relay ends; nothing is printed on success.\n"
    "  type TEXT       type the text exactly, whatever the layout (- reads standard input)\n"
    "  key COMBO       press and release keys joined by +, such as ctrl+shift+t, alt+Tab, F5\n"
    "  down COMBO      press and hold them; up COMBO lets them go\n"
    "  move X Y        move the pointer to (X, Y)\n"
    "  click [left|right|middle] [COUNT]\n"
    "                  click a button (click left 2 is a double click)\n"
    "  scroll DY [DX]  scroll by wheel notches, down and right when positive\n"
    "Key names, in any case: a to z, 0 to 9, F1 to F20, Return (Enter), Tab, Escape,\n"
    "BackSpace, Delete, Insert, Home, End, PageUp, PageDown, Left, Up, Right, Down, space,\n"
    "the punctuation keys (minus, equal, bracketleft, bracketright, backslash, semicolon,\n"
    "apostrophe, grave, comma, period, slash, less), the keypad (KP_0 to KP_9, KP_Add,\n"
    "KP_Subtract, KP_Multiply, KP_Divide, KP_Decimal), the modifiers ctrl (control), shift,\n"
    "alt (option) and super (win, cmd, command, meta), and vk:N for the Windows virtual-key\n"
    "code N. Exit status: 0 done, 1 no desktop reached or an action failed, 2 malformed\n"
    "actions (nothing done).\n"
    "\n"
    "Options:\n"
    "  --check         tell which desktop input would reach, and what stopped each backend\n"
    "                  passed over; exit with status 0 when input would reach one, else 1\n"
    "  --backend NAME  use that backend instead of the start-up choice (on Linux: wlroots,\n"
    "                  kde, gnome or x11)\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "The manual page input-relay(1) describes the protocol in full (man input-relay).\n";

constexpr std::string_view kRelayUsage =
    "usage: input-relay [--check] [--backend NAME] | [--backend NAME] ACTION... | --help | "
    "--version\n";

// Writes by length, because a string_view need not end in a null character.
void write(std::string_view text, FILE* out) { std::fwrite(text.data(), 1, text.size(), out); }

std::string namesOf(const std::vector<std::string>& backends) {
  std::string names;
  for (const std::string& name : backends) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

// Returns the exit status for a usage error, so that a caller can complain and leave in one
// statement.
int usageError(const std::string& complaint, FILE* errors) {
  write("input-relay: " + complaint + "\n", errors);
  write(kRelayUsage, errors);
  return 2;
}

}  // namespace

// Compares the whole argument exactly. The short form -h is not known here; answerRelayCommandLine
// adds it for the relay.
InfoRequest infoRequest(std::string_view argument) {
  if (argument == "--help") return InfoRequest::help;
  if (argument == "--version") return InfoRequest::version;
  return InfoRequest::none;
}

std::string_view programVersion() { return INPUT_RELAY_VERSION; }

// With InfoRequest::none nothing is written and `out` is only flushed.
void answerInfo(InfoRequest request, std::string_view program, std::string_view help, FILE* out) {
  std::string text;
  if (request == InfoRequest::version) {
    text.append(program).append(" ").append(programVersion()).append("\n");
    text += "Copyright (c) 2026 the input-relay developers\n";
    text += "MIT licence: free software, with no warranty.\n";
  } else if (request == InfoRequest::help) {
    text.append("usage: ").append(program).append(" ");
    text.append(help);
  }
  write(text, out);
  std::fflush(out);
}

int answerRelayCommandLine(int argc, const char* const* argv, FILE* out, FILE* errors,
                           const std::vector<std::string>& backends, RelayRequest& request) {
  // Clears whatever the caller's request held, so that only this command line counts. After a
  // usage error it may be half filled, for instance with the unknown backend's name, and is not to
  // be used.
  request = {};
  if (argc <= 1) return -1;
  // Help and version are looked for in the first argument only: `--check --help` falls through to
  // the last branch of the loop and is a usage error. The string_view makes this a comparison of
  // characters, not of pointers.
  InfoRequest info = argv[1] == std::string_view("-h") ? InfoRequest::help : infoRequest(argv[1]);
  if (info != InfoRequest::none) {
    if (argc == 2) {
      answerInfo(info, "input-relay", kRelayHelp, out);
      return 0;
    }
    // After --help or --version, the argument that follows is the one too many.
    return usageError(std::string("unexpected argument '") + argv[2] + "'", errors);
  }
  bool backendGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // A second --check or --backend fails the test of its own branch and, starting with a dash,
    // ends as an unexpected argument.
    if (argument == "--check" && !request.check) {
      request.check = true;
    } else if (argument == "--backend" && !backendGiven) {
      if (i + 1 == argc) return usageError("--backend needs a name: " + namesOf(backends), errors);
      // Takes the next argument as the name whatever it looks like, and steps over it; `--backend
      // --check` thus complains of an unknown backend '--check'.
      request.backend = argv[++i];
      backendGiven = true;
      if (std::find(backends.begin(), backends.end(), request.backend) == backends.end()) {
        return usageError(
            "unknown backend '" + request.backend + "'; the backends are " + namesOf(backends),
            errors);
      }
    } else if (!argument.starts_with("-")) {
      // --check can only have been seen before this point. Written after an action it is one of
      // the action's arguments, and is not noticed here.
      if (request.check) return usageError("--check takes no actions", errors);
      // Takes everything to the end, dashes included, so `move -5 10` keeps its negative number.
      // In `input-relay --backend x11 key ctrl+l` the loop is at index 3 here, and the actions are
      // "key" and "ctrl+l". An empty argument has no dash either and starts the actions too.
      request.actions.assign(argv + i, argv + argc);
      break;
    } else {
      return usageError(std::string("unexpected argument '") + argv[i] + "'", errors);
    }
  }
  return -1;
}

}  // namespace input_relay
