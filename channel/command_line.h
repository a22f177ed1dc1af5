// The command line of the two programs: a relay takes no arguments but --help and --version, which
// are answered on standard output before anything starts, as the system's other tools answer them.
#ifndef INPUT_RELAY_CHANNEL_COMMAND_LINE_H_
#define INPUT_RELAY_CHANNEL_COMMAND_LINE_H_

#include <cstdio>
#include <string_view>

namespace input_relay {

enum class InfoRequest { none, help, version };

// What `argument` asks for, if it is --help or --version.
InfoRequest infoRequest(std::string_view argument);

// The version of both programs, from the build.
std::string_view programVersion();

// Writes the version, or the help of `program` (`help`: what follows the usage line), to `out`.
void answerInfo(InfoRequest request, std::string_view program, std::string_view help, FILE* out);

// The command line of input-relay: what to answer before the relay starts, if anything, as an exit
// status (0 for --help and --version on `out`; 2 for anything else, with a usage line on `errors`);
// -1 when the relay should start, which is when there are no arguments.
int answerRelayCommandLine(int argc, const char* const* argv, FILE* out, FILE* errors);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_COMMAND_LINE_H_
