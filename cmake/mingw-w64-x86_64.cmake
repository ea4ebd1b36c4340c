# Cross-builds parcelmix.exe for 64-bit Windows on Debian with mingw-w64
# (package g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The executables are linked statically, so that nothing but the system's
# own DLLs is needed beside them. When Wine is found (Debian's wine64), the
# tests of this build run under it: ctest --test-dir build-windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PARCELMIX_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model, so that std::thread and std::mutex are there for
# the native host's copy engine.
find_program(CMAKE_CXX_COMPILER NAMES ${PARCELMIX_MINGW_PREFIX}-g++-posix ${PARCELMIX_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${PARCELMIX_MINGW_PREFIX}-gcc-posix ${PARCELMIX_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PARCELMIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PARCELMIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread inside the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Python 2.7 found on this machine is a Linux one; the module for
# Windows is built on Windows (see the README).
set(PARCELMIX_BUILD_MODULE OFF CACHE BOOL "Build the Python 2.7 extension module")

# Every test executable and test command of this build runs through the
# Wine runner, which gives Wine a prefix of its own ($WINEPREFIX, or one
# under the temporary folder).
get_filename_component(_parcelmix_cmake_dir "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_parcelmix_cmake_dir}/run-under-wine.sh")
