#include <cstdio>

#include "channel/relay.h"

int main() { return input_relay::runRelay(input_relay::standardInput(), stdout); }
