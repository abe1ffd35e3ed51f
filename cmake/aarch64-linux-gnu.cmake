# Cross toolchain for 64-bit ARM Linux (the processor of Android phones) with Debian's
# crossbuild-essential-arm64 and the :arm64 -dev packages; binaries run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config must answer with the arm64 libraries, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# CTest and test discovery run the target's binaries through the emulator.
# The :arm64 packages install their loader and libraries under / (multiarch); the cross
# toolchain's own copy of the C library under /usr/aarch64-linux-gnu is older, and mixing the
# two hangs threaded programs under qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
# simdjson's -dev package is for one architecture only: see aarch64/simdjson.
set(simdjson_DIR ${CMAKE_CURRENT_LIST_DIR}/aarch64/simdjson)
