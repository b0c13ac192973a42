#!/usr/bin/env bash
# Sets up, builds and runs mixdiv.
#
#   ./build.sh run     build, then run the program
#   ./build.sh test    build, then run the test suite
#   ./build.sh bench   build, then measure start-up against other programs
#   ./build.sh package build the Debian package, the portable tarball and
#                      the source archive into build/release, with
#                      SHA256SUMS, and print their absolute paths, one a line
#
# With apt, whatever is missing is installed first.  Elsewhere what is needed
# is checked by the tools and files themselves.  Everything but the
# program's own output (or the artifacts' paths) goes to standard error, so
# that `./build.sh run` prints exactly the program's line and ends with its
# exit status.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "usage: $0 run|test|bench|package" >&2
    exit 2
}

# Whether what a Debian package provides is here, judged by the thing itself.
provided() {
    local cxx=${CXX:-c++}
    case $1 in
    g++) command -v "$cxx" ;;
    libf2c2-dev)
        printf '#include <f2c.h>\n' | "$cxx" -x c++ -fsyntax-only - &&
            [[ $("$cxx" -print-file-name=libf2c.a) == /* && $("$cxx" -print-file-name=libf2c.so) == /* ]]
        ;;
    libgtest-dev) printf '#include <gtest/gtest.h>\n' | "$cxx" -x c++ -std=c++20 -fsyntax-only - ;;
    dpkg-dev) command -v dpkg-shlibdeps && command -v dpkg-query ;;
    groff-base) command -v groff ;;
    man-db) command -v man ;;
    *) command -v "$1" ;;
    esac >/dev/null 2>&1
}

# Makes sure of the given Debian packages: those before "--" are needed,
# those after it only by the checks that show as skipped without them.
# With apt (and dpkg-query) the missing ones are installed; elsewhere the
# user is told what is missing, and the needed ones stop the command.
require() {
    local needed=() optional=() package
    while [ $# -gt 0 ] && [ "$1" != -- ]; do needed+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    optional=("$@")

    if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
        local missing=() absent=()
        for package in "${needed[@]}"; do provided "$package" || missing+=("$package"); done
        for package in "${optional[@]}"; do provided "$package" || absent+=("$package"); done
        [ ${#absent[@]} -eq 0 ] ||
            echo "$0: not found, so their checks are skipped: ${absent[*]}; install them with your system's package manager" >&2
        [ ${#missing[@]} -eq 0 ] ||
            { echo "$0: missing ${missing[*]} (Debian's names): install them with your system's package manager" >&2; exit 1; }
        return 0
    fi

    local missing=()
    for package in "${needed[@]}" "${optional[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null ||
            { echo "$0: cannot install ${missing[*]}: not root, and sudo is not installed; run it as root, or install sudo" >&2; exit 1; }
        sudo=(sudo)
    fi
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0)
    # A fresh machine may never have fetched the package lists.
    if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
        echo "$0: the package lists are empty: updating them" >&2
        "${apt[@]}" update </dev/null >&2
    fi
    echo "$0: installing ${missing[*]}" >&2
    # Lists that are there may be stale: refresh them once and retry.
    "${apt[@]}" install --no-install-recommends "${missing[@]}" </dev/null >&2 || {
        echo "$0: installing failed: updating the package lists and trying again" >&2
        "${apt[@]}" update </dev/null >&2 && "${apt[@]}" install --no-install-recommends "${missing[@]}" </dev/null >&2
    }
}

# Configures and builds a preset's build, of the given targets (all by
# default); arguments of the form -DNAME=VALUE go to the configuring.
build() {
    local preset=$1 options=() targets=() argument
    shift
    for argument; do
        case $argument in
        -D*) options+=("$argument") ;;
        *) targets+=("$argument") ;;
        esac
    done
    cmake --preset "$preset" "${options[@]}" >&2
    cmake --build --preset "$preset" --parallel ${targets[0]:+--target "${targets[@]}"} >&2
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
run)
    require cmake make g++ libf2c2-dev
    # Only the program: no tests were asked for.
    build default -DBUILD_TESTING=OFF mixdiv
    exec build/default/mixdiv "$@"
    ;;
test)
    require cmake make g++ libf2c2-dev libgtest-dev -- valgrind strace clang-tidy cppcheck clang-format dpkg-dev \
        groff-base man-db lintian
    # The shipped build with the analysers, then the dynamic build under
    # memcheck, then the sanitizers' build: each with warnings as errors.
    for preset in test dynamic asan; do
        build "$preset"
        ctest --preset "$preset" --parallel "$(nproc)"
    done
    ;;
bench)
    require cmake make g++ libf2c2-dev valgrind
    [ "$(uname -m)" = x86_64 ] || { echo "$0: the benchmark's floor program is x86-64 code" >&2; exit 1; }
    build default -DBUILD_TESTING=OFF mixdiv startup printf_default printf_static floor
    build dynamic -DBUILD_TESTING=OFF mixdiv
    bench/measure.sh build/default/bench/startup build/default/mixdiv build/dynamic/mixdiv \
        build/default/bench/printf_default build/default/bench/printf_static build/default/bench/floor
    ;;
package)
    require cmake make g++ libf2c2-dev dpkg-dev git
    # Into build/release: the Debian package from the shared-library build,
    # the tarball from the self-contained one, the source archive where this
    # is a git checkout, and SHA256SUMS over them.  Each build names its
    # artifact in its file "artifact".
    release=build/release
    rm -rf "$release"
    mkdir -p "$release"
    for preset in deb tarball; do
        build "$preset"
        cpack --preset "$preset" -B "$PWD/build/$preset/packages" >&2
        read -r artifact <"build/$preset/artifact"
        mv "build/$preset/packages/$artifact" "$release/"
    done
    if why=$(git rev-parse --git-dir 2>&1 >/dev/null); then
        cmake -D "DIRECTORY=$PWD/$release" -P build/tarball/SourceArchive.cmake >&2
    else
        echo "$0: no source archive, which holds the files git tracks: git says: ${why%%$'\n'*}" >&2
    fi
    sums=$(cd "$release" && find . -maxdepth 1 -type f -printf '%P\0' | sort -z | xargs -0 sha256sum --)
    printf '%s\n' "$sums" >"$release/SHA256SUMS"
    find "$PWD/$release" -maxdepth 1 -type f | sort
    ;;
*)
    usage
    ;;
esac
