#include <cstdio>

#include "channel/relay.h"

int main() { return runRelay(stdin, stdout); }
