#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose declarations it builds on.
#include <shellapi.h>

#include <string>
#include <vector>

#include "channel/system_io.h"

namespace input_relay {

InputHandle standardInput() { return GetStdHandle(STD_INPUT_HANDLE); }

size_t readInput(InputHandle input, char* buffer, size_t size) {
  // One read takes at most what a DWORD counts; the reader asks again for the rest.
  DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  DWORD got = 0;
  // A pipe whose writer has closed its end fails with ERROR_BROKEN_PIPE: that is the end of the
  // input, as is every other failure. A read of nothing without failing is the end of a file or of
  // a console's input; from a pipe it is a write of nothing, which ends nothing, while the pipe
  // can still be peeked at. Wine hands a Unix pipe over as a pipe that cannot be peeked at, and
  // reads nothing from it without failing, at once and again, once its writer has gone.
  while (ReadFile(input, buffer, wanted, &got, nullptr)) {
    if (got > 0) return got;
    if (GetFileType(input) != FILE_TYPE_PIPE) return 0;
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return 0;
  }
  return 0;
}

void prepareReplies(FILE* out) {
  binaryOutput(out);
  // The C runtime's line buffering is full buffering, so the channel flushes each reply itself.
  std::setvbuf(out, nullptr, _IOFBF, BUFSIZ);
}

void binaryOutput(FILE* out) { _setmode(_fileno(out), _O_BINARY); }

// Windows raises no signal for a write to a pipe without a reader; the write fails.
void ignoreLostReader() {}

std::vector<std::string> argumentsInUtf8(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // The C runtime splits the command line by the same rules; should the counts differ, the
  // arguments as it gave them are the safer reading.
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating null
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}

std::string programPath(const char* argv0) {
  std::string path(MAX_PATH, '\0');
  DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return argv0 != nullptr ? argv0 : "";
  path.resize(length);
  return path;
}

}  // namespace input_relay
