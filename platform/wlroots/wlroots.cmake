# The wlroots platform: the glue of its protocols, generated from our descriptions of them, the
# parts that need no compositor (tested without one), and the backend.
if(TARGET platform_wayland_client AND WAYLAND_SCANNER)
  add_library(platform_wayland_parts STATIC
    platform/wlroots/connection.cc
    platform/wlroots/keyboard.cc
    platform/wlroots/pointer.cc)
  foreach(protocol virtual_pointer_unstable_v1 virtual_keyboard_unstable_v1 xdg_output_unstable_v1)
    relay_wayland_protocol(platform_wayland_parts ${protocol}
      ${PROJECT_SOURCE_DIR}/platform/wlroots/${protocol}.xml)
  endforeach()
  target_link_libraries(platform_wayland_parts PUBLIC platform_wayland_client)
  relay_warnings(platform_wayland_parts)

  add_library(platform_wayland STATIC platform/wlroots/backend.cc)
  target_link_libraries(platform_wayland PUBLIC own_event_services
    PRIVATE platform_wayland_parts platform_linux_keys)
  relay_warnings(platform_wayland)
  list(APPEND input_systems platform_wayland)
else()
  relay_backend_missing(INPUT_RELAY_REQUIRE_WAYLAND Wayland
    "libwayland-client, libxkbcommon or wayland-scanner"
    "libwayland-dev, libwayland-bin, libxkbcommon-dev, pkg-config")
endif()
