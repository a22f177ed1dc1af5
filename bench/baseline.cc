// The floor for any line protocol: read standard input line by line and cut each line at spaces,
// and do nothing else. Prints the number of tokens, so that no step of it can be left out by the
// compiler. Lines are read with getline, or with "blocks" the way the relay reads them (in place,
// from 64 KiB blocks of the descriptor), so that a cheaper way of reading cannot hide the relay's
// own cost.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "channel/line_reader.h"

namespace input_relay {

namespace {

size_t countTokens(std::string_view line, std::vector<std::string_view>& tokens) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  tokens.clear();
  size_t start = line.find_first_not_of(' ');
  while (start != std::string_view::npos) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    tokens.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(' ', end);
  }
  return tokens.size();
}

}  // namespace

int run(int argc, char** argv) {
  bool blocks = argc > 1 && std::string_view(argv[1]) == "blocks";
  std::vector<std::string_view> tokens;
  size_t count = 0;
  if (blocks) {
    LineReader reader(STDIN_FILENO);
    while (std::optional<Line> line = reader.next()) count += countTokens(line->text, tokens);
  } else {
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = getline(&buffer, &capacity, stdin)) > 0) {
      count += countTokens(std::string_view(buffer, static_cast<size_t>(length)), tokens);
    }
    std::free(buffer);
  }
  std::printf("%zu\n", count);
  return 0;
}

}  // namespace input_relay

int main(int argc, char** argv) { return input_relay::run(argc, argv); }
