# The KDE Plasma platform: KWin's fake input, from the project's own description of it
# (platform/kde/fake_input.xml); wayland-scanner makes the glue from it at build time.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
  pkg_check_modules(XKBCOMMON IMPORTED_TARGET xkbcommon)
  pkg_get_variable(wayland_scanner_hint wayland-scanner wayland_scanner)
endif()
find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS ${wayland_scanner_hint})
set(fake_input_description ${PROJECT_SOURCE_DIR}/platform/kde/fake_input.xml)

if(WAYLAND_CLIENT_FOUND AND XKBCOMMON_FOUND AND WAYLAND_SCANNER)
  enable_language(C)
  # Outside any folder of ours, so that the checks for our code leave the generated code alone.
  set(protocol_dir ${PROJECT_BINARY_DIR}/wayland_protocols)
  file(MAKE_DIRECTORY ${protocol_dir})
  add_custom_command(OUTPUT ${protocol_dir}/fake_input.h
    COMMAND ${WAYLAND_SCANNER} client-header ${fake_input_description} ${protocol_dir}/fake_input.h
    DEPENDS ${fake_input_description} VERBATIM)
  add_custom_command(OUTPUT ${protocol_dir}/fake_input.c
    COMMAND ${WAYLAND_SCANNER} private-code ${fake_input_description} ${protocol_dir}/fake_input.c
    DEPENDS ${fake_input_description} VERBATIM)
  set_source_files_properties(${protocol_dir}/fake_input.c PROPERTIES COMPILE_OPTIONS "-w")

  # What needs no compositor (the layout's keystrokes, the wheel's values) is tested without one.
  add_library(platform_kde_parts STATIC
    ${protocol_dir}/fake_input.c ${protocol_dir}/fake_input.h
    platform/kde/connection.cc
    platform/kde/keys.cc
    platform/kde/pointer.cc
    platform/kde/text.cc)
  target_include_directories(platform_kde_parts PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(platform_kde_parts
    PUBLIC own_event_services PkgConfig::WAYLAND_CLIENT PkgConfig::XKBCOMMON platform_xkb_layout
    PRIVATE platform_linux_keys)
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
elseif(DEFINED ENV{INPUT_RELAY_REQUIRE_KDE})
  message(FATAL_ERROR "libwayland-client, libxkbcommon or wayland-scanner not found, yet "
                      "INPUT_RELAY_REQUIRE_KDE asks for the KDE platform and its tests")
else()
  message(WARNING "libwayland-client, libxkbcommon or wayland-scanner not found (Debian: "
                  "libwayland-dev, libwayland-bin, libxkbcommon-dev, pkg-config): input-relay has "
                  "no KDE platform")
endif()
