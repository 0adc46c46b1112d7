# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX-thread
# variants, so that std::thread and std::chrono work).
#
#   cmake -S . -B build-windows/game -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DQX_WINDOWS_PREFIX=<SDL2 for Windows, installed> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the mingw sysroot and from QX_WINDOWS_PREFIX
# (where SDL2 for Windows is installed; it also reaches the checks CMake compiles on its
# own); programs always from the build machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QX_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW_TRIPLET} ${QX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
