// Runs the relay's binaries as a controlling process would, on Windows.
#include <windows.h>

#include <fstream>
#include <sstream>

#include "tests/test_support.h"

namespace input_relay {

namespace {

// Gives the same path for the same name within one test, so a second run there reuses the names
// the first has deleted.
std::string tempPath(const char* name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test =
      info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  for (char& c : test) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + "relay-" + std::to_string(GetCurrentProcessId()) + "-" + test +
         "-" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// An argument as the C runtime's parser of command lines reads it back: quoted, with the
// backslashes before a quotation mark doubled.
std::string quoted(const std::string& argument) {
  std::string result = "\"";
  // Length of the run of backslashes just before the current character.
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // The run is already in the result once; this doubles it and adds one for the mark itself,
      // so a\"b is written as a\\\"b.
      if (c == '"') result.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    result += c;
  }
  result.append(backslashes, '\\');
  return result + "\"";
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  // TRUE lets a child inherit the handle, which it needs to use it as a standard stream.
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult runProcess(const std::string& binary, std::vector<std::string> args,
                         const std::string& input, bool journal) {
  std::string inPath = tempPath("in");
  std::string outPath = tempPath("out");
  std::string errPath = tempPath("err");
  std::string journalPath = tempPath("journal");
  // Closed at the end of the statement, so the input is complete before it is opened for the
  // child.
  std::ofstream(inPath, std::ios::binary) << input;
  if (journal) args.insert(args.begin(), {"--journal", journalPath});
  std::string commandLine = quoted(binary);
  for (const std::string& arg : args) commandLine += " " + quoted(arg);

  ProcessResult result;
  HANDLE in = inheritable(inPath, GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  // Without this flag the three handles below are ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // With no program name given, the program is the first quoted part of the command line, so a
  // path with spaces holds together.
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // Codes from 0x80000000 up turn negative: 0xC0000005 becomes -1073741819.
    result.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Closed before the files are deleted, since the handles do not share delete access and
  // DeleteFileA would fail.
  for (HANDLE handle : {in, out, err}) CloseHandle(handle);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  if (journal) result.journal = lines(readFile(journalPath));
  for (const std::string& path : {inPath, outPath, errPath, journalPath}) DeleteFileA(path.c_str());
  return result;
}

}  // namespace input_relay
