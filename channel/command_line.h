// The command line of the two programs. --help and --version are answered on standard output
// before anything starts, as the system's other tools answer them; a relay also takes --check and
// --backend.
#ifndef INPUT_RELAY_CHANNEL_COMMAND_LINE_H_
#define INPUT_RELAY_CHANNEL_COMMAND_LINE_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace input_relay {

enum class InfoRequest { none, help, version };

// What `argument` asks for, if it is --help or --version.
InfoRequest infoRequest(std::string_view argument);

// The version of both programs, from the build.
std::string_view programVersion();

// Writes the version, or the help of `program` (`help`: what follows the usage line), to `out`.
void answerInfo(InfoRequest request, std::string_view program, std::string_view help, FILE* out);

// What the command line asks of a relay that starts: to check instead of relaying (--check), and
// the one backend to use (--backend NAME; empty: the start-up choice).
struct RelayRequest {
  bool check = false;
  std::string backend;
  // The arguments from the first one that is no option on: actions to do instead of reading
  // commands from standard input (channel/actions.h).
  std::vector<std::string> actions;
};

// The command line of input-relay: what to answer before the relay starts, if anything, as an exit
// status (0 for --help and --version on `out`; 2 for a usage error, which `errors` explains); -1
// when the relay should start, as `request` says. `backends` are the names --backend takes.
int answerRelayCommandLine(int argc, const char* const* argv, FILE* out, FILE* errors,
                           const std::vector<std::string>& backends, RelayRequest& request);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_COMMAND_LINE_H_
