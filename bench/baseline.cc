// The floor for any line protocol: read standard input line by line, as the relay does, and cut
// each line at spaces, and do nothing else. Prints the number of tokens, so that no step of it
// can be left out by the compiler.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

int main() {
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  std::vector<std::string_view> tokens;
  size_t count = 0;
  while ((length = getline(&buffer, &capacity, stdin)) > 0) {
    std::string_view line(buffer, static_cast<size_t>(length));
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
  std::free(buffer);
  std::printf("%zu\n", count);
  return 0;
}
