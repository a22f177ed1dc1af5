#include <cstdio>

#include "channel/relay.h"
#include "channel/stop_signals.h"

int main() {
  input_relay::catchStopSignals();
  int status = input_relay::runRelay(input_relay::standardInput(), stdout);
  if (int signal = input_relay::stopSignal(); signal != 0) input_relay::endBySignal(signal);
  return status;
}
