#include <unistd.h>

#include <cstdio>

#include "channel/relay.h"

int main() { return input_relay::runRelay(STDIN_FILENO, stdout); }
