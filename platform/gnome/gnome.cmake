# The GNOME platform: mutter's remote-desktop session over the session bus through sd-bus
# (libsystemd), and the desktop's keymap read over Wayland and read with libxkbcommon.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LIBSYSTEMD IMPORTED_TARGET libsystemd)
  pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
  pkg_check_modules(XKBCOMMON IMPORTED_TARGET xkbcommon)
endif()

# The keymap the relay installs on mutter 50 and later is built as the wlroots platform builds its.
if(LIBSYSTEMD_FOUND AND WAYLAND_CLIENT_FOUND AND XKBCOMMON_FOUND AND TARGET platform_wayland_parts)
  # The parts, which the tests reach too: the choice of monitor, the typable keysyms.
  add_library(platform_gnome_parts STATIC
    platform/gnome/keys.cc
    platform/gnome/layout.cc
    platform/gnome/monitors.cc
    platform/gnome/pointer.cc
    platform/gnome/session.cc
    platform/gnome/text.cc)
  target_link_libraries(platform_gnome_parts
    PUBLIC own_event_services PkgConfig::XKBCOMMON PkgConfig::LIBSYSTEMD PkgConfig::WAYLAND_CLIENT
    PRIVATE platform_linux_keys platform_wayland_parts)
  relay_warnings(platform_gnome_parts)

  add_library(platform_gnome STATIC platform/gnome/backend.cc)
  target_link_libraries(platform_gnome PUBLIC own_event_services PRIVATE platform_gnome_parts)
  relay_warnings(platform_gnome)
  list(APPEND input_systems platform_gnome)
elseif(DEFINED ENV{INPUT_RELAY_REQUIRE_GNOME})
  message(FATAL_ERROR "libsystemd, libwayland-client, libxkbcommon or the wlroots platform not "
                      "found, yet INPUT_RELAY_REQUIRE_GNOME asks for the GNOME platform and its "
                      "tests")
else()
  message(WARNING "libsystemd, libwayland-client or libxkbcommon not found (Debian: "
                  "libsystemd-dev, libwayland-dev, libxkbcommon-dev, pkg-config): input-relay has "
                  "no GNOME platform")
endif()
