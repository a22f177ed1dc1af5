# The GNOME platform: mutter's remote-desktop session over the session bus through sd-bus
# (libsystemd), and the desktop's keymap read over Wayland and read with libxkbcommon.
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LIBSYSTEMD IMPORTED_TARGET libsystemd)
endif()

if(LIBSYSTEMD_FOUND AND TARGET platform_wayland_client)
  # The parts, which the tests reach too: the choice of monitor, the typable keysyms.
  add_library(platform_gnome_parts STATIC
    platform/gnome/keys.cc
    platform/gnome/monitors.cc
    platform/gnome/pointer.cc
    platform/gnome/session.cc
    platform/gnome/text.cc)
  target_link_libraries(platform_gnome_parts
    PUBLIC own_event_services PkgConfig::LIBSYSTEMD platform_wayland_client
    PRIVATE platform_linux_keys)
  relay_warnings(platform_gnome_parts)

  add_library(platform_gnome STATIC platform/gnome/backend.cc)
  target_link_libraries(platform_gnome PUBLIC own_event_services PRIVATE platform_gnome_parts)
  relay_warnings(platform_gnome)
  list(APPEND input_systems platform_gnome)
else()
  relay_backend_missing(INPUT_RELAY_REQUIRE_GNOME GNOME
    "libsystemd, libwayland-client or libxkbcommon"
    "libsystemd-dev, libwayland-dev, libxkbcommon-dev, pkg-config")
endif()
