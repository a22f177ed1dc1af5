// Runs the relay's binaries as a controlling process would, and makes pipes, on POSIX systems.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/test_support.h"

// POSIX declares it for no header.
extern char** environ;

namespace input_relay {

namespace {

// The process id and the test's name keep test processes that run side by side off each other's
// files. Two calls with the same name in one test give the same path.
std::string tempPath(const char* name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test =
      info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
  // Names of parameterised tests contain slashes, which would be taken for directories.
  for (char& c : test) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + "relay-" + std::to_string(getpid()) + "-" + test + "-" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

// The streams go through files, not pipes, so the child can write any amount while this process
// just waits. If the spawn fails, the status stays -1.
ProcessResult runProcess(const std::string& binary, std::vector<std::string> args,
                         const std::string& input, bool journal) {
  std::string inPath = tempPath("in");
  std::string outPath = tempPath("out");
  std::string errPath = tempPath("err");
  std::string journalPath = tempPath("journal");
  // The temporary stream is closed at the end of this statement, so the input is on file before
  // the child opens it.
  std::ofstream(inPath, std::ios::binary) << input;
  if (journal) {
    args.insert(args.begin(), {"--journal", journalPath});
  }
  args.insert(args.begin(), binary);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change from here until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Without a display or a compositor the relay reaches no input system, whatever desktop runs the
  // tests.
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    // The match is at the start of the entry only, so "DISPLAY=" does not cover "WAYLAND_DISPLAY="
    // and both are named.
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
      environment.push_back(*variable);
    }
  }
  environment.push_back(nullptr);

  ProcessResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environment.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is told as shells do, 128 plus the signal: 137 for signal 9.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  if (journal) result.journal = lines(readFile(journalPath));
  for (const std::string& path : {inPath, outPath, errPath, journalPath}) unlink(path.c_str());
  return result;
}

bool openPipe(int (&ends)[2]) {
  if (pipe(ends) != 0) return false;
  // Otherwise a child started later would inherit the write end, and a reader would wait for an
  // end of file that does not come.
  for (int end : ends) fcntl(end, F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace input_relay
