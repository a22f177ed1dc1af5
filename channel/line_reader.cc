#include "channel/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace input_relay {

namespace {

// Large enough that a stream of commands takes few reads, small enough to stay in the cache.
constexpr size_t kInitialCapacity = size_t{64} * 1024;

}  // namespace

LineReader::LineReader(int fd)
    : fd_(fd), buffer_(new char[kInitialCapacity]), capacity_(kInitialCapacity) {}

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
  while (true) {
    ssize_t got = read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // The controlling process may hand over its pipe in non-blocking mode; a read that finds
    // nothing yet is then no end of the input, and the relay waits as a blocking read would.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd descriptor{fd_, POLLIN, 0};
      if (poll(&descriptor, 1, -1) >= 0 || errno == EINTR) continue;
    }
    ended_ = true;
    return false;
  }
}

}  // namespace input_relay
