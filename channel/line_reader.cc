#include "channel/line_reader.h"

#include <cstring>

#include "channel/stop_signals.h"

namespace input_relay {

namespace {

// Large enough that a stream of commands takes few reads, small enough to stay in the cache.
constexpr size_t kInitialCapacity = size_t{64} * 1024;

}  // namespace

LineReader::LineReader(InputHandle input, void (*beforeWaiting)(), size_t longest)
    : input_(input),
      beforeWaiting_(beforeWaiting),
      buffer_(new char[kInitialCapacity]),
      capacity_(kInitialCapacity),
      longest_(longest) {}

std::optional<Line> LineReader::next() {
  // Dropped only now, so that the line too long is answered before the reader waits for its end.
  if (skipping_) {
    skipping_ = false;
    if (!skipRestOfLine()) return std::nullopt;
  }
  while (true) {
    const char* unread = buffer_.get() + start_;
    const void* lineFeed = std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_);
    if (lineFeed != nullptr) {
      size_t length = static_cast<const char*>(lineFeed) + 1 - unread;
      start_ += length;
      scanned_ = start_;
      if (length - 1 > longest_) return Line{{}, LineKind::tooLong};
      return Line{std::string_view(unread, length)};
    }
    scanned_ = end_;
    if (end_ - start_ > longest_) {
      start_ = end_;
      skipping_ = true;
      return Line{{}, LineKind::tooLong};
    }
    if (!fill()) {
      if (start_ == end_) return std::nullopt;
      std::string_view last(buffer_.get() + start_, end_ - start_);
      start_ = end_;
      return Line{last};
    }
  }
}

bool LineReader::skipRestOfLine() {
  while (true) {
    const void* lineFeed = std::memchr(buffer_.get() + start_, '\n', end_ - start_);
    if (lineFeed != nullptr) {
      start_ = static_cast<const char*>(lineFeed) + 1 - buffer_.get();
      scanned_ = start_;
      return true;
    }
    start_ = end_;
    scanned_ = end_;
    if (!fill()) return false;
  }
}

bool LineReader::fill() {
  if (ended_) return false;
  size_t unread = end_ - start_;
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, unread);
    start_ = 0;
    scanned_ = unread;
    end_ = unread;
  }
  if (end_ == capacity_) {
    // Never beyond the longest line and a read's worth, which is reached in one step once the line
    // is past half the longest, not in a last step that would copy the whole line.
    size_t capacity = capacity_ * 2 < longest_ ? capacity_ * 2 : longest_ + kInitialCapacity;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::memcpy(buffer.get(), buffer_.get(), end_);
    buffer_ = std::move(buffer);
    capacity_ = capacity;
  }
  if (beforeWaiting_ != nullptr) beforeWaiting_();

  // A stop signal ends the input where it is: a line it cut short is not executed.
  if (!waitForInputOrStop(input_)) {
    ended_ = true;
    start_ = end_;
    return false;
  }
  size_t got = readInput(input_, buffer_.get() + end_, capacity_ - end_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += got;
  return true;
}

}  // namespace input_relay
