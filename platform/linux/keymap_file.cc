#include "platform/linux/keymap_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace input_relay {

KeymapFile::KeymapFile(const std::string& text) : size_(text.size() + 1) {
  // Mutter may seal the file, and takes the descriptor of no other kind of file: some versions
  // crash on one.
  int fd = memfd_create("input-relay-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return;
  const char* data = text.c_str();
  size_t written = 0;
  while (written < size_) {
    ssize_t step = write(fd, data + written, size_ - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      close(fd);
      return;
    }
    written += static_cast<size_t>(step);
  }
  lseek(fd, 0, SEEK_SET);
  fd_ = fd;
}

KeymapFile::~KeymapFile() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace input_relay
