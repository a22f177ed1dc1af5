#include "platform/wayland_client/seat.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "platform/wayland_client/connection.h"

namespace input_relay::wayland_client {

namespace {

// wl_keyboard.release came with version 3; before it a keyboard is only destroyed.
constexpr uint32_t kKeyboardReleaseVersion = 3;

// The library reports a keymap that does not compile on standard error, which belongs to the
// relay's parent: the relay tells of it by typing none of the keymap's text.
void dropLibraryMessage(xkb_context* /*context*/, xkb_log_level /*level*/, const char* /*format*/,
                        va_list /*arguments*/) {}

}  // namespace

struct SeatListeners {
  static Seat& seat(void* data) { return *static_cast<Seat*>(data); }

  static void capabilities(void* data, wl_seat* /*seat*/, uint32_t capabilities) {
    seat(data).capabilitiesChanged(capabilities);
  }
  static void name(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
  static constexpr wl_seat_listener kSeat{capabilities, name};

  static void keymap(void* data, wl_keyboard* /*keyboard*/, uint32_t format, int32_t fd,
                     uint32_t size) {
    seat(data).keymapAnnounced(format, fd, size);
  }
  static void enter(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                    wl_surface* /*surface*/, wl_array* /*keys*/) {}
  static void leave(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                    wl_surface* /*surface*/) {}
  static void key(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/, uint32_t /*time*/,
                  uint32_t /*key*/, uint32_t /*state*/) {}
  static void modifiers(void* /*data*/, wl_keyboard* /*keyboard*/, uint32_t /*serial*/,
                        uint32_t /*depressed*/, uint32_t /*latched*/, uint32_t /*locked*/,
                        uint32_t /*group*/) {}
  static void repeatInfo(void* /*data*/, wl_keyboard* /*keyboard*/, int32_t /*rate*/,
                         int32_t /*delay*/) {}
  static constexpr wl_keyboard_listener kKeyboard{keymap, enter, leave, key, modifiers, repeatInfo};
};

Seat::Seat(wl_seat* seat, uint32_t version, KeymapUse keymaps, Observer* observer)
    : seat_(seat), version_(version), keymaps_(keymaps), observer_(observer) {
  wl_seat_add_listener(seat_, &SeatListeners::kSeat, this);
}

Seat::~Seat() {
  releaseKeyboard();
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (context_ != nullptr) xkb_context_unref(context_);
  wl_seat_destroy(seat_);
}

// A seat gains its keyboard with its first keyboard device, which on a headless compositor may be
// the relay's own at its first key: the keymap is read whenever the keyboard appears.
void Seat::capabilitiesChanged(uint32_t capabilities) {
  capabilities_ = capabilities;
  if (hasKeyboard() && keyboard_ == nullptr) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &SeatListeners::kKeyboard, this);
  } else if (!hasKeyboard() && keyboard_ != nullptr) {
    releaseKeyboard();
    setKeymap(nullptr);
  }
}

void Seat::releaseKeyboard() {
  if (keyboard_ == nullptr) return;
  if (version_ >= kKeyboardReleaseVersion) {
    wl_keyboard_release(keyboard_);
  } else {
    wl_keyboard_destroy(keyboard_);
  }
  keyboard_ = nullptr;
}

void Seat::keymapAnnounced(uint32_t format, int fd, uint32_t size) {
  void* data = MAP_FAILED;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (data == MAP_FAILED) {
    setKeymap(nullptr);
    return;
  }
  // Compositors differ on whether the size counts a NUL at the end.
  const char* chars = static_cast<const char*>(data);
  std::string_view text(chars, strnlen(chars, size));
  if (observer_ != nullptr) observer_->keymapAnnounced(text);
  if (keymaps_ == KeymapUse::compiled) {
    if (context_ == nullptr) {
      context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
      if (context_ != nullptr) xkb_context_set_log_fn(context_, dropLibraryMessage);
    }
    xkb_keymap* keymap = nullptr;
    if (context_ != nullptr) {
      keymap = xkb_keymap_new_from_buffer(context_, text.data(), text.size(),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    setKeymap(keymap);
  } else {
    ++keymapGeneration_;
  }
  munmap(data, size);
}

void Seat::setKeymap(xkb_keymap* keymap) {
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  ++keymapGeneration_;
}

}  // namespace input_relay::wayland_client
