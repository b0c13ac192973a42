#!/usr/bin/env bash
# Sets up, builds and runs mixdiv.
#
#   ./build.sh run     build, then run the program
#   ./build.sh test    build, then run the test suite
#   ./build.sh bench   build, then measure start-up against other programs
#   ./build.sh package build the Debian package and print its path
#
# Whatever is missing is installed first with apt-get.  Everything but the
# program's own output goes to standard error, so that `./build.sh run`
# prints exactly the program's line and ends with its exit status.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "usage: $0 run|test|bench|package" >&2
    exit 2
}

# Installs those of the given Debian packages that are not installed yet.
require() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "$0: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0)
    echo "$0: installing ${missing[*]}" >&2
    # The package lists may be missing or stale: refresh them once and retry.
    "${apt[@]}" install --no-install-recommends "${missing[@]}" </dev/null >&2 ||
        { "${apt[@]}" update </dev/null >&2 && "${apt[@]}" install --no-install-recommends "${missing[@]}" </dev/null >&2; }
}

# Configures and builds a preset's build, of the given targets (all by default).
build() {
    local preset=$1
    shift
    cmake --preset "$preset" >&2
    cmake --build --preset "$preset" --parallel ${1:+--target "$@"} >&2
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
run)
    require cmake g++ libf2c2-dev
    build default mixdiv
    exec build/default/mixdiv "$@"
    ;;
test)
    require cmake g++ libf2c2-dev libgtest-dev valgrind strace clang-tidy cppcheck clang-format dpkg-dev \
        groff-base man-db
    # The shipped build with the analysers, then the dynamic build under
    # memcheck, then the sanitizers' build: each with warnings as errors.
    for preset in test dynamic asan; do
        build "$preset"
        ctest --preset "$preset" --parallel "$(nproc)"
    done
    ;;
bench)
    require cmake g++ libf2c2-dev valgrind time
    build default mixdiv
    build dynamic mixdiv
    cmake -S bench -B build/bench -DCMAKE_BUILD_TYPE=Release >&2
    cmake --build build/bench --parallel >&2
    bench/measure.sh build/bench/startup build/default/mixdiv build/dynamic/mixdiv \
        build/bench/printf_default build/bench/printf_static build/bench/floor
    ;;
package)
    require cmake g++ libf2c2-dev dpkg-dev
    build default mixdiv manual
    cpack --preset default >&2
    ls -t build/default/mixdiv_*.deb | head -n 1
    ;;
*)
    usage
    ;;
esac
