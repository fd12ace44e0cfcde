# Cross-builds for arm64 Linux on a Debian host: the compiler from
# crossbuild-essential-arm64, and the arm64 libraries from the archive's own
# arm64 -dev packages, installed beside the host's through multiarch
# ("scripts/install-deps --arm64" installs both). Use it with
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps arm64 libraries in /usr/lib/aarch64-linux-gnu, beside the
# host's in /usr/lib/x86_64-linux-gnu and under the same /usr: there is no
# separate root to search, only this subdirectory to prefer.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The host's pkg-config, reading only the arm64 packages' .pc files and the
# architecture-independent ones.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# Test programs run under qemu-user where it is installed: gtest_discover_tests
# lists their tests through it, and ctest runs them through it.
find_program(PARDENVALE_QEMU_AARCH64 qemu-aarch64)
if(PARDENVALE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PARDENVALE_QEMU_AARCH64})
endif()
