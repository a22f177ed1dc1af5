#include <unistd.h>

#include <cstdio>

#include "channel/relay.h"

int main() { return runRelay(STDIN_FILENO, stdout); }
