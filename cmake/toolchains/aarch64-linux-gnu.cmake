# Cross-compiling for 64-bit Arm Linux (Debian: arm64) on a Debian machine:
#
#   cmake -S . -B build/arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
#
# Needs the cross compiler (g++-aarch64-linux-gnu), libf2c for arm64 as a
# multiarch package (dpkg --add-architecture arm64; libf2c2-dev:arm64) and,
# to run what is built, qemu-user (qemu-aarch64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Tools run on the build machine; libraries and headers are the target's,
# which multiarch keeps in /usr/lib/aarch64-linux-gnu beside the machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Runs target programs (the test suite's discovery, for one) under qemu,
# which looks for their shared libraries in the cross compiler's tree first.
find_program(QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")
endif()
