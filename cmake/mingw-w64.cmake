# Cross-building for 64-bit Windows with MinGW-w64 (Debian: mingw-w64). The programs carry their
# C and C++ runtimes, so that each .exe runs alone, and they run here under Wine (Debian: wine,
# wine64), which the tests are started with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX thread model: the tests use std::thread, which the Win32 model of GCC 12 lacks.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(INPUT_RELAY_WINE wine)
if(INPUT_RELAY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INPUT_RELAY_WINE})
endif()
