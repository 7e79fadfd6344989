# Cross build for the boards, 64-bit Arm Linux, with Debian's cross compiler
# (g++-aarch64-linux-gnu). The arm64 libraries and headers are those of dpkg
# multiarch in the host's own root (scripts/install-dependencies.sh arm64),
# found under the aarch64-linux-gnu directories; programs the build and the
# tests run on the host (python3, xmllint, nm) are the host's.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.toolchain.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config reads the arm64 packages' files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# ctest runs the built programs under qemu-user; the programs they start in
# turn run through the binfmt_misc handler of qemu-user-static.
find_program(PRODUCER_AARCH64_EMULATOR NAMES qemu-aarch64-static qemu-aarch64)
if(PRODUCER_AARCH64_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PRODUCER_AARCH64_EMULATOR}")
endif()
