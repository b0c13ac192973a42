# Cross-compiling for 64-bit little-endian POWER Linux (Debian: ppc64el) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(MIXDIV_QEMU qemu-ppc64le)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
