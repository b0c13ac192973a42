# Cross-compiling for 32-bit Arm Linux, hard float (Debian: armhf) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(MIXDIV_QEMU qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
