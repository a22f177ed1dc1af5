#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/actions.h"
#include "channel/check.h"
#include "channel/command_line.h"
#include "channel/relay.h"
#include "channel/stop_signals.h"
#include "channel/system_io.h"
#include "platform/event_services.h"

int main(int argc, char** argv) {
  input_relay::RelayRequest request;
  if (int status = input_relay::answerRelayCommandLine(
          argc, argv, stdout, stderr, input_relay::platform::backendNames(), request);
      status >= 0) {
    return status;
  }
  if (!request.backend.empty()) input_relay::platform::useOnlyBackend(request.backend);
  if (request.check) {
    return input_relay::runCheck(stdout, input_relay::programPath(argc > 0 ? argv[0] : nullptr),
                                 request.backend.empty()
                                     ? input_relay::CheckScope::startUpChoice
                                     : input_relay::CheckScope::backendAskedFor);
  }
  input_relay::catchStopSignals();
  if (!request.actions.empty()) {
    // The actions are the arguments' last ones; their text must reach the relay whole.
    std::vector<std::string> arguments = input_relay::argumentsInUtf8(argc, argv);
    if (arguments.size() >= request.actions.size()) {
      request.actions.assign(arguments.end() - static_cast<std::ptrdiff_t>(request.actions.size()),
                             arguments.end());
    }
    int status = input_relay::runActions(request.actions, stderr,
                                         input_relay::programPath(argc > 0 ? argv[0] : nullptr));
    if (int signal = input_relay::stopSignal(); signal != 0) input_relay::endBySignal(signal);
    return status;
  }
  int status = input_relay::runRelay(input_relay::standardInput(), stdout);
  if (int signal = input_relay::stopSignal(); signal != 0) input_relay::endBySignal(signal);
  return status;
}
