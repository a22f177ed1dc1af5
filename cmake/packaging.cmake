# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package on Linux,
# a .tar.gz on macOS, a .zip on Windows. Everything any install() rule installs is packaged.
include(GNUInstallDirs)

if(WIN32)
  # The .zip is unpacked anywhere: the programs lie at its top, beside the licence.
  install(TARGETS input-relay input-relay-trace RUNTIME DESTINATION .)
else()
  install(TARGETS input-relay input-relay-trace)
endif()

# Manual pages are installed compressed, as Debian and the BSDs keep them; gzip -n leaves the
# file's name and time out, so that two builds of one source give the same package.
set(manual_pages doc/input-relay.1 doc/input-relay-trace.1)
if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip)
  set(installed_pages)
  foreach(page IN LISTS manual_pages)
    get_filename_component(name ${page} NAME)
    if(GZIP_PROGRAM)
      set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
      add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/${page} > ${compressed}
        DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
      list(APPEND installed_pages ${compressed})
    else()
      list(APPEND installed_pages ${PROJECT_SOURCE_DIR}/${page})
    endif()
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${installed_pages})
  install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_CONTACT "the input-relay developers <input-relay@users.noreply.github.com>"
  CACHE STRING "Who answers for the packages (the Debian package's maintainer)")

# The licence: on Linux as a Debian copyright file, which names the licence and holds its text.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  # The licence's first lines (its name and the copyright) are said by the fields above it.
  string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence " ${licence}")
  file(WRITE ${PROJECT_BINARY_DIR}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: input-relay\n"
    "\n"
    "Files: *\n"
    "Copyright: 2026 the input-relay developers\n"
    "License: Expat\n"
    "${licence}\n")
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # A Debian package carries its own changelog, in Debian's format; this one points to ours. Its
  # time is SOURCE_DATE_EPOCH's where that is set, as in a reproducible build.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${PROJECT_BINARY_DIR}/changelog
    "input-relay (${PROJECT_VERSION}) unstable; urgency=medium\n"
    "\n"
    "  * Release ${PROJECT_VERSION}; CHANGELOG.md in the source says what changed.\n"
    "\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  if(GZIP_PROGRAM)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
      DEPENDS ${PROJECT_BINARY_DIR}/changelog VERBATIM)
    add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
elseif(WIN32)
  # Beside the programs in the .zip, where Windows' tools open it.
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME input-relay)
set(CPACK_PACKAGE_VENDOR "the input-relay developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "turn lines of text into pointer, scroll-wheel, keyboard and text input")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# On macOS the release binary is signed before it is packaged, and stripping would break the
# signature; it carries no debugging information to strip anyway.
if(NOT APPLE)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the summary above; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A controlling process starts input-relay and writes one command per line
to its standard input; the relay posts the pointer, scroll-wheel, keyboard
or text input each command stands for, as if it came from the devices, and
answers only failures. On Linux it posts to Wayland compositors built on
wlroots (virtual pointer and keyboard), to KDE Plasma (KWin's fake input),
to GNOME (mutter's remote-desktop interface) and to X servers through XTest;
input-relay --check tells which one it would use, and why not the others.
input-relay-trace runs the same protocol on a recording platform and writes
the events as JSON lines.")
if(APPLE)
  set(CPACK_GENERATOR TGZ)
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
