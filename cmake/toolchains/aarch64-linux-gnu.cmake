# Cross-compiling for 64-bit Arm Linux (Debian: arm64) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MIXDIV_QEMU qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
