# Cross-compiling for 64-bit RISC-V Linux (Debian: riscv64) on a Debian machine: see cross.cmake.
set(MIXDIV_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(MIXDIV_QEMU qemu-riscv64)
include("${CMAKE_CURRENT_LIST_DIR}/cross.cmake")
