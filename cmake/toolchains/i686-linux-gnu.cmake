# Cross-compiling for 32-bit x86 Linux (Debian: i386) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MIXDIV_QEMU qemu-i386)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
