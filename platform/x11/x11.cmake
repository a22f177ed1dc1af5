# The X11 platform: the text keysyms, plain data and logic tested without a server (always built,
# for those tests), and the backend through XTest when libX11 and libXtst are at hand.
add_library(platform_x11_keys STATIC platform/x11/legacy_keysyms.cc platform/x11/text_keys.cc)
target_link_libraries(platform_x11_keys PUBLIC own_event_services platform_linux_keys)
relay_warnings(platform_x11_keys)

if(INPUT_RELAY_X11)
  find_package(X11)
  if(X11_FOUND AND X11_Xtst_FOUND)
    add_library(platform_x11 STATIC platform/x11/backend.cc platform/x11/keyboard.cc
      platform/x11/own_keys.cc platform/x11/keymap_notices.cc platform/x11/text.cc
      platform/x11/keycode_claims.cc platform/x11/lent_bindings.cc platform/x11/pointer.cc)
    target_link_libraries(platform_x11 PUBLIC own_event_services
      PRIVATE platform_x11_keys X11::X11 X11::Xtst)
    relay_warnings(platform_x11)
    list(APPEND input_systems platform_x11)
  else()
    relay_backend_missing(INPUT_RELAY_REQUIRE_XVFB X11 "libX11 or libXtst" "libx11-dev, libxtst-dev")
  endif()
endif()
