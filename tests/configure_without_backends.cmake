# On Linux, configuring where the libraries of no backend are found fails and names the packages
# to install, and succeeds once every backend is turned off; that relay's --check then says that
# each backend was left out of the build, and fails. Run with -P, given SOURCE, BINARY, GENERATOR
# and CXX_COMPILER.
unset(ENV{INPUT_RELAY_REQUIRE_XVFB})
unset(ENV{INPUT_RELAY_REQUIRE_WAYLAND})
unset(ENV{INPUT_RELAY_REQUIRE_KDE})
unset(ENV{INPUT_RELAY_REQUIRE_GNOME})
# CMake's own switches hide the installed libraries from the find modules and pkg-config.
set(common -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DINPUT_RELAY_TESTS=OFF
  -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
file(REMOVE_RECURSE ${BINARY})

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}/missing ${common}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "configured a relay that reaches no input system:\n${out}${err}")
endif()
string(REGEX REPLACE "[ \n]+" " " err "${err}")
foreach(expected libx11-dev libxtst-dev libwayland-dev libwayland-bin libxkbcommon-dev
    libsystemd-dev
    "-DINPUT_RELAY_X11=OFF -DINPUT_RELAY_WAYLAND=OFF -DINPUT_RELAY_KDE=OFF -DINPUT_RELAY_GNOME=OFF")
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the failure does not name ${expected}:\n${err}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}/off ${common}
  -DINPUT_RELAY_X11=OFF -DINPUT_RELAY_WAYLAND=OFF -DINPUT_RELAY_KDE=OFF -DINPUT_RELAY_GNOME=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "every backend turned off, yet the configure step failed:\n${out}${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}/off --target input-relay
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the relay without backends did not build:\n${out}${err}")
endif()
execute_process(COMMAND ${BINARY}/off/input-relay --check
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "--check without backends exited with ${result}, not 1:\n${out}${err}")
endif()
foreach(backend wlroots kde gnome x11)
  string(FIND "${out}" "  ${backend}: passed over: left out of this build" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "--check does not say that ${backend} was left out:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${BINARY})
