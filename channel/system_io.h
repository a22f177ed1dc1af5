// The little of the channel that differs between systems: how the relay reads its standard input
// and readies its standard output. Everything else in the channel is plain standard C++.
#ifndef INPUT_RELAY_CHANNEL_SYSTEM_IO_H_
#define INPUT_RELAY_CHANNEL_SYSTEM_IO_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace input_relay {

#ifdef _WIN32
using InputHandle = void*;  // a HANDLE
#else
using InputHandle = int;  // a file descriptor
#endif

InputHandle standardInput();

// Waits until something has arrived, then reads what is there, up to `size` bytes. 0 at the end
// of the input, which a read error is too.
size_t readInput(InputHandle input, char* buffer, size_t size);

// Readies `out` for reply lines: each reaches the reader once its line feed is written or `out`
// is flushed, and bytes pass unchanged (no line feed becomes a carriage return and line feed).
void prepareReplies(FILE* out);

// Makes `out` pass bytes unchanged, where the C runtime would write a line feed as a carriage
// return and a line feed.
void binaryOutput(FILE* out);

// Replies to a reader that has gone away are lost, not fatal.
void ignoreLostReader();

// The program's arguments after its name, in UTF-8. On Windows they are read again from the wide
// command line, since `argv` there is in the ANSI code page, which lacks most characters; elsewhere
// they are `argv` as it is.
std::vector<std::string> argumentsInUtf8(int argc, const char* const* argv);

// The real path of the running program (links resolved), which `argv0` started; `argv0` itself
// when the system does not tell.
std::string programPath(const char* argv0);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_SYSTEM_IO_H_
