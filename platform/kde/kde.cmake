# The KDE Plasma platform: KWin's fake input, from the project's own description of it
# (platform/kde/fake_input.xml); wayland-scanner makes the glue from it at build time.
set(fake_input_description ${PROJECT_SOURCE_DIR}/platform/kde/fake_input.xml)

if(TARGET platform_wayland_client AND WAYLAND_SCANNER)
  # What needs no compositor (the layout's keystrokes, the wheel's values) is tested without one.
  add_library(platform_kde_parts STATIC
    platform/kde/connection.cc
    platform/kde/keys.cc
    platform/kde/pointer.cc
    platform/kde/text.cc)
  relay_wayland_protocol(platform_kde_parts fake_input ${fake_input_description})
  target_link_libraries(platform_kde_parts
    PUBLIC own_event_services platform_wayland_client PRIVATE platform_linux_keys)
  relay_warnings(platform_kde_parts)

  add_library(platform_kde STATIC platform/kde/backend.cc)
  target_link_libraries(platform_kde PUBLIC own_event_services
    PRIVATE platform_kde_parts platform_linux_keys)
  relay_warnings(platform_kde)
  list(APPEND input_systems platform_kde)

  # KWin offers its fake input only to the programs its application database names: the installed
  # relay gets a desktop file that names it by its absolute path. The path is the one of the
  # install, not of the configure step, which `cmake --install --prefix` may change.
  set(desktop_file ${PROJECT_BINARY_DIR}/input-relay.desktop)
  install(CODE "set(desktop_template \"${PROJECT_SOURCE_DIR}/platform/kde/input-relay.desktop.in\")
    set(desktop_file \"${desktop_file}\")
    set(relay_bindir \"${CMAKE_INSTALL_BINDIR}\")")
  install(CODE [[
    if(IS_ABSOLUTE "${relay_bindir}")
      set(relay_installed_path "${relay_bindir}/input-relay")
    else()
      set(relay_installed_path "${CMAKE_INSTALL_PREFIX}/${relay_bindir}/input-relay")
    endif()
    configure_file("${desktop_template}" "${desktop_file}" @ONLY)
  ]])
  install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
else()
  relay_backend_missing(INPUT_RELAY_REQUIRE_KDE KDE
    "libwayland-client, libxkbcommon or wayland-scanner"
    "libwayland-dev, libwayland-bin, libxkbcommon-dev, pkg-config")
endif()
