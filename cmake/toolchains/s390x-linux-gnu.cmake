# Cross-compiling for IBM Z Linux (Debian: s390x) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MIXDIV_QEMU qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
