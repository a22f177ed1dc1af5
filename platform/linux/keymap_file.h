// A keymap's text as the Wayland compositors take it, in a file of its own: the wlroots virtual
// keyboard's keymap request and mutter's SetKeymap both hand over a descriptor of it.
#ifndef INPUT_RELAY_PLATFORM_LINUX_KEYMAP_FILE_H_
#define INPUT_RELAY_PLATFORM_LINUX_KEYMAP_FILE_H_

#include <cstddef>
#include <string>

namespace input_relay {

// An open memfd holding `text` and the NUL that ends it, which compositors read the keymap up to;
// closed when this is.
class KeymapFile {
 public:
  explicit KeymapFile(const std::string& text);
  ~KeymapFile();
  KeymapFile(const KeymapFile&) = delete;
  KeymapFile& operator=(const KeymapFile&) = delete;

  // The descriptor, at the start of the file; -1 when it could not be made or written.
  int fd() const { return fd_; }
  // In bytes, with the NUL.
  size_t size() const { return size_; }

 private:
  int fd_ = -1;
  size_t size_ = 0;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_PLATFORM_LINUX_KEYMAP_FILE_H_
