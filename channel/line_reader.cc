#include "channel/line_reader.h"

#include <cstring>

#include "channel/stop_signals.h"

namespace input_relay {

namespace {

// Large enough that a stream of commands takes few reads, small enough to stay in the cache.
constexpr size_t kInitialCapacity = size_t{64} * 1024;

}  // namespace

LineReader::LineReader(InputHandle input, void (*beforeWaiting)())
    : input_(input),
      beforeWaiting_(beforeWaiting),
      buffer_(new char[kInitialCapacity]),
      capacity_(kInitialCapacity) {}

std::optional<std::string_view> LineReader::next() {
  while (true) {
    const char* unread = buffer_.get() + start_;
    const void* lineFeed = std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_);
    if (lineFeed != nullptr) {
      size_t length = static_cast<const char*>(lineFeed) + 1 - unread;
      start_ += length;
      scanned_ = start_;
      return std::string_view(unread, length);
    }
    scanned_ = end_;
    if (!fill()) {
      if (start_ == end_) return std::nullopt;
      std::string_view last(buffer_.get() + start_, end_ - start_);
      start_ = end_;
      return last;
    }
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
    size_t capacity = capacity_ * 2;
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
