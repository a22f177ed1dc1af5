// The same floor as bench_baseline, with lines read the way the relay reads them (in place, from
// 64 KiB blocks of the descriptor), so that the relay's own cost is not hidden by a cheaper way
// of reading than the baseline's.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "channel/line_reader.h"

int main() {
  LineReader reader(STDIN_FILENO);
  std::vector<std::string_view> tokens;
  size_t count = 0;
  while (std::optional<std::string_view> next = reader.next()) {
    std::string_view line = *next;
    if (line.back() == '\n') line.remove_suffix(1);
    tokens.clear();
    size_t start = line.find_first_not_of(' ');
    while (start != std::string_view::npos) {
      size_t end = line.find(' ', start);
      if (end == std::string_view::npos) end = line.size();
      tokens.push_back(line.substr(start, end - start));
      start = line.find_first_not_of(' ', end);
    }
    count += tokens.size();
  }
  std::printf("%zu\n", count);
  return 0;
}
