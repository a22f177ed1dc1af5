#include "channel/command_line.h"

#include <string>

#ifndef INPUT_RELAY_VERSION
#error "INPUT_RELAY_VERSION comes from the CMake project's version"
#endif

namespace input_relay {

namespace {

constexpr std::string_view kRelayHelp =
    "[--help | --version]\n"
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
    "Options:\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "The manual page input-relay(1) describes the protocol in full (man input-relay).\n";

constexpr std::string_view kRelayUsage = "usage: input-relay [--help | --version]\n";

void write(std::string_view text, FILE* out) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

InfoRequest infoRequest(std::string_view argument) {
  if (argument == "--help") return InfoRequest::help;
  if (argument == "--version") return InfoRequest::version;
  return InfoRequest::none;
}

std::string_view programVersion() { return INPUT_RELAY_VERSION; }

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

int answerRelayCommandLine(int argc, const char* const* argv, FILE* out, FILE* errors) {
  if (argc <= 1) return -1;
  InfoRequest request = infoRequest(argv[1]);
  if (request == InfoRequest::none || argc > 2) {
    // After --help or --version, the argument that follows is the one too many.
    const char* unexpected = request == InfoRequest::none ? argv[1] : argv[2];
    std::string complaint = "input-relay: unexpected argument '";
    complaint.append(unexpected).append("'\n");
    write(complaint, errors);
    write(kRelayUsage, errors);
    return 2;
  }
  answerInfo(request, "input-relay", kRelayHelp, out);
  return 0;
}

}  // namespace input_relay
