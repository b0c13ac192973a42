# The body of the toolchain files beside it, one for each Debian architecture
# but the build machine's, named by its GNU triplet:
#
#   cmake -S . -B build/arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
#
# Each sets MIXDIV_TRIPLET, CMAKE_SYSTEM_PROCESSOR (as `uname -m` says on
# such a machine) and MIXDIV_QEMU, qemu-user's program for it, then includes
# this.  Needs Debian's cross compiler (g++-TRIPLET), libf2c for the target
# as a multiarch package (dpkg --add-architecture ARCH; libf2c2-dev:ARCH),
# for the tests libgtest-dev:ARCH and libstdc++6:ARCH (all three apt-get
# build-dep -a ARCH installs), and to run what is built qemu-user
# (HACKING.md says how).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MIXDIV_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MIXDIV_TRIPLET}-g++)

# Tools run on the build machine; libraries and headers are the target's,
# which multiarch keeps in /usr/lib/TRIPLET beside the machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Target programs (the suites, their discovery, and the program they start)
# run under qemu: no binfmt_misc handler is needed.  Their shared libraries
# are the target's multiarch packages (libc6:ARCH comes with libf2c2:ARCH;
# the suites need libstdc++6:ARCH too), found by the target's own loader.
# qemu's -L, which would look in the cross compiler's tree instead, is left
# out: under Debian 12's qemu (7.2) with it, a dynamically linked program
# that forks hangs in the child.
find_program(MIXDIV_QEMU_PROGRAM NAMES ${MIXDIV_QEMU} ${MIXDIV_QEMU}-static)
if(MIXDIV_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${MIXDIV_QEMU_PROGRAM}")
endif()
