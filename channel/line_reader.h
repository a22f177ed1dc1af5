// The relay's input, line by line, read from standard input (or any other input handle) in large
// blocks.
#ifndef INPUT_RELAY_CHANNEL_LINE_READER_H_
#define INPUT_RELAY_CHANNEL_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "channel/system_io.h"

namespace input_relay {

// The longest line the relay takes, counted up to its line feed: far above any real command, and
// low enough that the relay's memory stays bounded whatever arrives.
inline constexpr size_t kLongestLine = size_t{64} << 20;

enum class LineKind : uint8_t {
  taken,    // the text is the line
  tooLong,  // the line is longer than the reader takes; its bytes are dropped as they arrive
};

struct Line {
  std::string_view text;  // empty for a line too long
  LineKind kind = LineKind::taken;
};

// Hands out each line where it was read, without the copy into a buffer of its own that getline
// makes of every line: on a stream of short commands that copy costs as much as cutting the line
// into tokens. A read returns whatever the input has, so a line is handed out as soon as it
// has arrived whole, however little follows it.
class LineReader {
 public:
  // `beforeWaiting`, when given, is called each time the reader is about to wait for more input.
  // Lines longer than `longest` bytes before their line feed are not kept.
  explicit LineReader(InputHandle input, void (*beforeWaiting)() = nullptr,
                      size_t longest = kLongestLine);

  // The next line with its line feed, or without one when it is the last; none at the end of the
  // input, which a read error or a stop signal (channel/stop_signals.h) is too. The text stays
  // valid until the next call. A line too long is reported once, as soon as it is known to be, and
  // whatever of it follows up to its line feed is dropped unseen.
  std::optional<Line> next();

 private:
  // Reads more after the unread bytes, moving them to the front or growing the buffer for a line
  // that does not fit; false at the end of the input.
  bool fill();
  // Drops the bytes up to and including the next line feed, reading as needed; false when the
  // input ends first.
  bool skipRestOfLine();

  InputHandle input_;
  void (*beforeWaiting_)();
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t longest_;
  size_t start_ = 0;    // the first unread byte
  size_t scanned_ = 0;  // up to here the unread bytes hold no line feed
  size_t end_ = 0;      // one past the last byte read
  bool ended_ = false;
  bool skipping_ = false;  // the rest of a line too long is still to be dropped
};

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_LINE_READER_H_
