#include "platform/gnome/layout.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace input_relay::gnome {

namespace {

// wl_keyboard.release came with version 3; nothing later is needed.
constexpr uint32_t kSeatVersion = 3;

}  // namespace

struct LayoutListeners {
  static DesktopLayout& layout(void* data) { return *static_cast<DesktopLayout*>(data); }

  static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    DesktopLayout& self = layout(data);
    // The first seat: mutter has one.
    if (self.seat_ != nullptr || std::strcmp(interface, wl_seat_interface.name) != 0) return;
    self.seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    wl_seat_add_listener(self.seat_, &kSeat, data);
  }
  static void globalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}
  static constexpr wl_registry_listener kRegistry{global, globalRemove};

  static void capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    DesktopLayout& self = layout(data);
    bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    self.seatHasPointer_ = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasKeyboard && self.keyboard_ == nullptr) {
      self.keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(self.keyboard_, &kKeyboard, data);
    } else if (!hasKeyboard && self.keyboard_ != nullptr) {
      wl_keyboard_release(self.keyboard_);
      self.keyboard_ = nullptr;
      self.setKeymap(nullptr);
    }
  }
  static void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
  static constexpr wl_seat_listener kSeat{capabilities, seatName};

  static void keymap(void* data, wl_keyboard* /*keyboard*/, uint32_t format, int32_t fd,
                     uint32_t size) {
    DesktopLayout& self = layout(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
      void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (text != MAP_FAILED) {
        // Compositors differ on whether the size counts a NUL at the end.
        const char* chars = static_cast<const char*>(text);
        xkb_keymap* keymap =
            xkb_keymap_new_from_buffer(self.context_, chars, strnlen(chars, size),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(text, size);
        if (keymap != nullptr) self.setKeymap(keymap);
      }
    }
    close(fd);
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

std::unique_ptr<DesktopLayout> DesktopLayout::open(Unreachable& why) {
  std::unique_ptr<DesktopLayout> layout(new DesktopLayout);
  layout->display_ = wl_display_connect(nullptr);
  if (layout->display_ == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    why = {Obstacle::noServer, name != nullptr && *name != '\0' ? name : "wayland-0"};
    return nullptr;
  }
  layout->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (layout->context_ == nullptr) return nullptr;
  layout->registry_ = wl_display_get_registry(layout->display_);
  wl_registry_add_listener(layout->registry_, &LayoutListeners::kRegistry, layout.get());
  // The globals, then the seat's capabilities, then the keyboard's keymap.
  for (int i = 0; i < 3; ++i) {
    if (!layout->update()) {
      why = {Obstacle::noServer, {}};
      return nullptr;
    }
  }
  if (layout->seat_ == nullptr) {
    why = {Obstacle::noSeat, {}};
    return nullptr;
  }
  return layout;
}

void DesktopLayout::setKeymap(xkb_keymap* keymap) {
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  ++generation_;
}

DesktopLayout::~DesktopLayout() {
  setKeymap(nullptr);
  if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) wl_display_disconnect(display_);
  if (context_ != nullptr) xkb_context_unref(context_);
}

bool DesktopLayout::update() { return wl_display_roundtrip(display_) >= 0; }

}  // namespace input_relay::gnome
