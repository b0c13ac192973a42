# Cross-compiling for 32-bit Arm Linux, soft float (Debian: armel) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(MIXDIV_QEMU qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
