# What the Linux backends share: the key positions that every one of them posts keys by (plain
# data, always built and tested without a server), and for the backends that speak to a Wayland
# compositor the layouts' keys, the relay's own keymaps and the file a keymap is handed over in,
# over libxkbcommon (tested without a compositor).
add_library(platform_linux_keys STATIC platform/linux/key_positions.cc)
target_link_libraries(platform_linux_keys PUBLIC own_event_services)
relay_warnings(platform_linux_keys)

if(INPUT_RELAY_WAYLAND OR INPUT_RELAY_KDE OR INPUT_RELAY_GNOME)
  find_package(PkgConfig)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(XKBCOMMON IMPORTED_TARGET xkbcommon)
  endif()
  if(XKBCOMMON_FOUND)
    add_library(platform_xkb_layout STATIC platform/linux/xkb_layout.cc
      platform/linux/keymap_builder.cc platform/linux/keymap_file.cc)
    target_include_directories(platform_xkb_layout PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(platform_xkb_layout PUBLIC PkgConfig::XKBCOMMON)
    relay_warnings(platform_xkb_layout)
  endif()
endif()
