#include <cstdio>

#include "channel/command_line.h"
#include "channel/relay.h"
#include "channel/stop_signals.h"

int main(int argc, char** argv) {
  if (int status = input_relay::answerRelayCommandLine(argc, argv, stdout, stderr); status >= 0) {
    return status;
  }
  input_relay::catchStopSignals();
  int status = input_relay::runRelay(input_relay::standardInput(), stdout);
  if (int signal = input_relay::stopSignal(); signal != 0) input_relay::endBySignal(signal);
  return status;
}
