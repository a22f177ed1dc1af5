# What the Linux backends that speak to a Wayland compositor build on: libwayland-client found once,
# the client layer (connection and seat) over it and over the layouts' keys (platform/linux), and
# the glue that wayland-scanner makes from a protocol's description.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
  pkg_get_variable(wayland_scanner_hint wayland-scanner wayland_scanner)
endif()
find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS ${wayland_scanner_hint})
if(WAYLAND_SCANNER)
  # The generated glue is C; a language is enabled for a whole folder, not in a function.
  enable_language(C)
endif()

if(WAYLAND_CLIENT_FOUND AND XKBCOMMON_FOUND)
  add_library(platform_wayland_client STATIC
    platform/wayland_client/connection.cc platform/wayland_client/seat.cc)
  target_include_directories(platform_wayland_client PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(platform_wayland_client
    PUBLIC PkgConfig::WAYLAND_CLIENT PkgConfig::XKBCOMMON platform_xkb_layout platform_stop)
  relay_warnings(platform_wayland_client)
endif()

# Adds to `target` the client glue of the protocol that `description` (an XML file) describes,
# generated as wayland_protocols/NAME.h and .c in the build tree: outside any folder of ours, so
# that the checks for our code leave the generated code alone, and not held to our warnings.
function(relay_wayland_protocol target name description)
  set(protocol_dir ${PROJECT_BINARY_DIR}/wayland_protocols)
  file(MAKE_DIRECTORY ${protocol_dir})
  add_custom_command(OUTPUT ${protocol_dir}/${name}.h
    COMMAND ${WAYLAND_SCANNER} client-header ${description} ${protocol_dir}/${name}.h
    DEPENDS ${description} VERBATIM)
  add_custom_command(OUTPUT ${protocol_dir}/${name}.c
    COMMAND ${WAYLAND_SCANNER} private-code ${description} ${protocol_dir}/${name}.c
    DEPENDS ${description} VERBATIM)
  set_source_files_properties(${protocol_dir}/${name}.c PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${protocol_dir}/${name}.c ${protocol_dir}/${name}.h)
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR})
endfunction()
