# Builds tijiao for 64-bit ARM Linux (aarch64) on a Debian machine of another
# architecture, with Debian's cross compiler and the arm64 libraries that
# Debian's multiarch installs beside the machine's own:
#   dpkg --add-architecture arm64 && apt-get update
#   apt-get install g++-aarch64-linux-gnu libutf8proc-dev:arm64
#   cmake -S . -B build-aarch64 -G Ninja -DTIJIAO_BUILD_TESTS=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# The program is static (the default), so it runs on any aarch64 Linux; the
# tests are not built, as they would run on this machine.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# Multiarch: the arm64 libraries are in /usr/lib/aarch64-linux-gnu, their
# headers in /usr/include; the C library is the cross compiler's own.
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /usr)
# Programs (gzip, dpkg-query) are this machine's; libraries and headers only
# the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
