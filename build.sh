#!/usr/bin/env bash
# Sets up, builds and runs mixdiv.
#
#   ./build.sh [--verbose] run      build, then run the program
#   ./build.sh [--verbose] test     build, then run the test suite
#   ./build.sh [--verbose] bench    build, then measure start-up against other programs
#   ./build.sh [--verbose] package  build the portable tarball, the source archive and
#                                   from it the Debian package and its upload into
#                                   build/release, with SHA256SUMS, and print their
#                                   absolute paths, one a line
#
# What each command needs is read from debian/control's Build-Depends.  With
# apt, whatever is missing is installed first, and noted in
# build/installed-packages; elsewhere it is checked by the tools and files
# themselves.  Each step (installing, configuring, building, testing,
# packing) says on one line what it does and how long it took, testing with
# its totals; its output goes to a log under build/logs, whose last lines
# (or failed tests) are shown when it fails.  --verbose shows all of it instead.  Everything but the
# program's own output (or the artifacts' paths) goes to standard error, so
# that `./build.sh run` prints exactly the program's line and ends with its
# exit status.
#
# Sourced (`source build.sh`), it only defines its functions, which the
# suite tests.
set -euo pipefail
verbose=

usage() {
    echo "usage: $0 [--verbose] run|test|bench|package" >&2
    exit 2
}

# Says that the step what, begun at start, failed, and shows the end of its
# log; ends the command.
failed() {
    echo "$0: $1: failed ($((SECONDS - $2)) s); the end of $3:" >&2
    tail -n 40 "$3" | sed 's/^/    /' >&2
    exit 1
}

# Runs a step, the rest of the arguments, saying what it does (its first
# argument) and how long it took; its output goes to build/logs/NAME.log
# (NAME its second argument), or with --verbose to standard error.  A failed
# step shows the log's last lines and ends the command.
step() {
    local what=$1 log=build/logs/$2.log start=$SECONDS
    shift 2
    if [ -n "$verbose" ]; then
        echo "$0: $what" >&2
        "$@" >&2
        return
    fi
    mkdir -p build/logs
    printf '%s: %s ...' "$0" "$what" >&2
    # In the background and waited for, so that errexit holds inside it.
    ("$@") >"$log" 2>&1 </dev/null &
    wait $! || { echo >&2; failed "$what" "$start" "$log"; }
    echo " done ($((SECONDS - start)) s)" >&2
}

# Whether what a Debian package provides is here, judged by the thing itself.
provided() {
    local cxx=${CXX:-c++}
    case $1 in
    build-essential) command -v "$cxx" && command -v make ;;
    debhelper) command -v dh ;;
    libf2c2-dev)
        printf '#include <f2c.h>\n' | "$cxx" -x c++ -fsyntax-only - &&
            [[ $("$cxx" -print-file-name=libf2c.a) == /* && $("$cxx" -print-file-name=libf2c.so) == /* ]]
        ;;
    libgtest-dev) printf '#include <gtest/gtest.h>\n' | "$cxx" -x c++ -std=c++20 -fsyntax-only - ;;
    groff-base) command -v groff ;;
    man-db) command -v man ;;
    *) command -v "$1" ;;
    esac >/dev/null 2>&1
}

# The packages that debian/control's Build-Depends names for the build
# profiles given (none: the suite's and what every build needs), one a
# line: each entry whose profile lists are absent, or one of which holds
# under those profiles.  debhelper-compat, a virtual package, is named by
# its provider.  An entry is a name, a version in parentheses if any, and
# profile lists in angle brackets; anything else (alternatives,
# architectures) is refused, and ends the command.
build_depends() {
    awk -v active=" $* " '
        /^#/ { next }
        /^[^ \t]/ {
            within = $0 ~ /^Build-Depends:/
            sub(/^[^:]*:/, "")
        }
        within { text = text " " $0 }
        END {
            n = split(text, entries, ",")
            for (i = 1; i <= n; i++) {
                entry = entries[i]
                gsub(/^[ \t]+|[ \t]+$/, "", entry)
                if (entry == "") continue
                if (entry !~ /^[a-z0-9][a-z0-9+.-]+( \([^()]*\))?( <[^<>]+>)*$/) {
                    print "debian/control: a Build-Depends entry build.sh cannot read: " entry > "/dev/stderr"
                    failed = 1
                    continue
                }
                name = entry
                sub(/[ (<].*/, "", name)
                wanted = entry !~ /</
                rest = entry
                while (match(rest, /<[^<>]+>/)) {
                    holds = 1
                    m = split(substr(rest, RSTART + 1, RLENGTH - 2), terms, " ")
                    for (j = 1; j <= m; j++) {
                        term = terms[j]
                        negated = sub(/^!/, "", term)
                        if ((index(active, " " term " ") > 0) == negated) holds = 0
                    }
                    if (holds) wanted = 1
                    rest = substr(rest, RSTART + RLENGTH)
                }
                if (name == "debhelper-compat") name = "debhelper"
                if (wanted) print name
            }
            exit failed
        }' debian/control
}

# The lines of the first list (a string, a name a line) that the second
# does not hold.
without() {
    local line
    while IFS= read -r line; do
        [ -z "$line" ] || grep -qxF -- "$line" <<<"$2" || printf '%s\n' "$line"
    done <<<"$1"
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
        step "the package lists are empty: updating them" apt-update "${apt[@]}" update
    fi
    # How many packages that makes, with what they need, as apt would do it.
    local count
    count=$(apt-get -s -q --no-install-recommends install "${missing[@]}" 2>/dev/null | grep -c '^Inst ') || count=
    local before
    before=$(installed)
    step "installing ${missing[*]}${count:+ ($count packages with what they need)}" install \
        install_packages "${apt[@]}" -- "${missing[@]}"
    # Exactly what set-up installed, for the README's command that removes
    # it and leaves what was there before.
    mkdir -p build
    LC_ALL=C comm -13 <(printf '%s\n' "$before") <(installed) >>build/installed-packages
}

# The installed packages, one a line, sorted.
installed() {
    dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n' | awk '$1 == "installed" { print $2 }' | LC_ALL=C sort
}

# Installs packages (after "--") with the apt command given before it; where
# the lists are stale, refreshes them once and tries again.
install_packages() {
    local apt=()
    while [ "$1" != -- ]; do apt+=("$1"); shift; done
    shift
    "${apt[@]}" install --no-install-recommends "$@" || {
        echo "installing failed: updating the package lists and trying again"
        "${apt[@]}" update && "${apt[@]}" install --no-install-recommends "$@"
    }
}

# lintian on an upload, every tag shown, pedantic, informational and
# experimental ones too: any tag fails it.
lint_upload() {
    local tags
    tags=$(TMPDIR=$PWD/build/tmp lintian --pedantic --display-info --display-experimental "$1") || { printf '%s\n' "$tags"; return 1; }
    printf '%s\n' "$tags"
    [ -z "$tags" ]
}

# Configures a preset's build and builds the given targets in it.
build() {
    local preset=$1
    shift
    step "configuring build/$preset" "configure-$preset" cmake --preset "$preset"
    step "building $*" "build-$preset" cmake --build --preset "$preset" --parallel --target "$@"
}

# Ends the line of a workflow's step, what (begun at start), with its time;
# a testing step's with the totals of the JUnit file junit.
finished() {
    local what=$1 start=$2 junit=${3:-}
    if [[ $what == testing* && -f $junit ]]; then
        echo " $(report totals "$junit") ($((SECONDS - start)) s)" >&2
    else
        echo " done ($((SECONDS - start)) s)" >&2
    fi
}

# Runs a workflow preset (CMakePresets.json): configuring, building, and
# testing or packing its build.  Each step has a line saying what it does
# and how long it took, testing with its totals, and on a terminal how far
# it has gone; all of it goes to build/logs/workflow-NAME.log.  A failed
# step shows the last lines of the log; failed tests, each with its output.
# After testing, the skipped tests are listed with their reasons.
workflow() {
    local preset=$1 log=build/logs/workflow-$1.log junit=build/$1/Testing/junit.xml
    local line status what='' start=$SECONDS progress=
    # Every core, for the build and the tests alike.
    export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
    export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
    rm -f "$junit"
    if [ -n "$verbose" ]; then
        cmake --workflow --preset "$preset" >&2
    else
        [ -t 2 ] && progress=1
        mkdir -p build/logs
        : >"$log"
        # cmake's own status, kept in a file: a pipeline's is its last
        # command's unless pipefail is set.
        rm -f "$log.step" "$log.status"
        # "Executing workflow step 1 of 3: configure preset "test"" begins a step.
        {
            status=0
            cmake --workflow --preset "$preset" </dev/null 2>&1 || status=$?
            echo "$status" >"$log.status"
        } | while IFS= read -r line; do
            printf '%s\n' "$line" >>"$log"
            case $line in
            "Executing workflow step "*)
                [ -z "$what" ] || finished "$what" "$start"
                case ${line#*: } in
                configure*) what="configuring build/$preset" ;;
                build*) what="building build/$preset" ;;
                test*) what="testing build/$preset" ;;
                *) what="packing build/$preset" ;;
                esac
                start=$SECONDS
                # The step under way, for after the loop, which runs apart.
                printf '%s %s\n' "$start" "$what" >"$log.step"
                printf '%s: %s ...' "$0" "$what" >&2
                ;;
            *" Test "*"#"*": "*)
                # "12/74 Test #3: ...": how many have finished.
                if [[ -n $progress && $what == testing* ]]; then
                    line=${line%% Test *}
                    printf '\r%s: %s ... %s' "$0" "$what" "${line// /}" >&2
                fi
                ;;
            esac
        done
        read -r start what <"$log.step" || what="workflow $preset"
        rm -f "$log.step"
        # On a terminal, the progress is erased.
        [[ -z $progress || $what != testing* ]] || printf '\r%s: %s ...\033[K' "$0" "$what" >&2
        if [ "$(cat "$log.status" 2>/dev/null)" != 0 ]; then
            rm -f "$log.status"
            if [[ $what == testing* && -f $junit ]]; then
                finished "$what" "$start" "$junit"
                report failed "$junit" >&2
                report skipped "$junit" >&2
                echo "$0: $what: failed; all of its output is in $log" >&2
                exit 1
            fi
            echo >&2
            failed "$what" "$start" "$log"
        fi
        rm -f "$log.status"
        finished "$what" "$start" "$junit"
    fi
    [ ! -f "$junit" ] || report skipped "$junit" >&2
}

# What ctest's JUnit file ($2) says of a run, as $1 asks, in lines of at
# most 100 columns:
#   totals    "N tests: N passed, N failed, N skipped"
#   skipped   each skipped test, in the order of their names, with its
#             reason: a gate's "NAME skipped: REASON", or the line after
#             GoogleTest's "Skipped"
#   failed    each failed test with its output
report() {
    # shellcheck disable=SC2016 # awk's own $
    awk -v mode="$1" '
        function unescape(text) {
            gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
            gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
            return text
        }
        function attribute(line, key) {
            if (!match(line, " " key "=\"[^\"]*\"")) return ""
            return unescape(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
        }
        # text after lead, word-wrapped at 100 columns, its later lines
        # indented by indent.
        function wrap(lead, text, indent,    n, words, i, line, out) {
            n = split(text, words, " ")
            line = lead words[1]
            for (i = 2; i <= n; i++) {
                if (length(line) + 1 + length(words[i]) > 100) { out = out line "\n"; line = indent words[i] }
                else line = line " " words[i]
            }
            return out line
        }
        /^[ \t]*(tests|failures|skipped|disabled)="[0-9]+"/ && !seen_case {
            split($0, pair, "\""); key = $0; gsub(/^[ \t]*|=.*/, "", key); count[key] = pair[2]
        }
        /^[ \t]*<testcase / { seen_case = 1; name = attribute($0, "name"); status = attribute($0, "status"); out = ""; reading = 0; next }
        /^[ \t]*<system-out>/ { reading = 1; sub(/^[ \t]*<system-out>/, "") }
        reading {
            line = $0
            if (sub(/<\/system-out>.*/, "", line)) reading = 0
            if (line != "" || reading) out = out unescape(line) "\n"
            next
        }
        /^[ \t]*<\/testcase>/ {
            if (mode == "skipped" && status == "notrun") {
                reason = ""
                n = split(out, lines, "\n")
                for (i = 1; i <= n && reason == ""; i++) {
                    if (lines[i] ~ /: Skipped$/ && i < n) reason = lines[i + 1]
                    else if (index(lines[i], " skipped: ")) reason = substr(lines[i], index(lines[i], " skipped: ") + 10)
                }
                # In the order of their names, by insertion.
                for (i = ++skips; i > 1 && skipped_name[i - 1] > name; i--) {
                    skipped_name[i] = skipped_name[i - 1]; skipped_reason[i] = skipped_reason[i - 1]
                }
                skipped_name[i] = name
                skipped_reason[i] = reason == "" ? "(no reason given)" : reason
            }
            if (mode == "failed" && status == "fail") {
                print "  failed: " name
                n = split(out, lines, "\n")
                for (i = 1; i < n; i++) print "    " lines[i]
            }
        }
        END {
            for (i = 1; i <= skips; i++) print wrap("  skipped: ", skipped_name[i] ": " skipped_reason[i], "      ")
            if (mode == "totals") {
                passed = count["tests"] - count["failures"] - count["skipped"] - count["disabled"]
                printf "%d tests: %d passed, %d failed, %d skipped\n", count["tests"], passed, count["failures"], count["skipped"] + count["disabled"]
            }
        }
    ' "$2"
}

main() {
    cd "$(dirname "$0")"
    if [ "${1:-}" = --verbose ]; then
        verbose=1
        shift
    fi
    [ $# -ge 1 ] || usage
    command=$1
    shift
    # What each command installs is read from debian/control (see build_depends):
    # with build-essential, what every build needs, and the profiles' packages.
    case $command in
    run | bench)
        # The program alone needs no debhelper, nor the suite's tools; the
        # benchmark also needs valgrind.
        profiles=(nocheck)
        [ "$command" = run ] || profiles+=(pkg.mixdiv.bench)
        wanted=$(build_depends "${profiles[@]}") || exit 1
        wanted=$(without "$wanted" debhelper)
        extras=
        ;;
    test)
        wanted=$(build_depends) || exit 1
        extras=$(build_depends pkg.mixdiv.analysis pkg.mixdiv.release) || exit 1
        extras=$(without "$extras" "$wanted")
        ;;
    package)
        wanted=$(build_depends pkg.mixdiv.release) || exit 1
        extras=
        ;;
    *)
        usage
        ;;
    esac
    # shellcheck disable=SC2086 # one name a line, each a word
    require build-essential $wanted -- $extras

    case $command in
    run)
        # Only the program: no tests were asked for.
        build program mixdiv
        exec build/program/mixdiv "$@"
        ;;
    test)
        # The shipped build with the analysers, then the dynamic build under
        # memcheck, then the sanitizers' build: each with warnings as errors.
        for preset in test dynamic asan; do
            workflow "$preset"
        done
        ;;
    bench)
        [ "$(uname -m)" = x86_64 ] || { echo "$0: the benchmark's floor program is x86-64 code" >&2; exit 1; }
        build program mixdiv startup printf_default printf_static f2c_plain floor
        build program-shared mixdiv
        bench/measure.sh build/program/bench/startup build/program/mixdiv build/program-shared/mixdiv \
            build/program/bench/printf_default build/program/bench/printf_static build/program/bench/f2c_plain \
            build/program/bench/floor
        ;;
    package)
        # Into build/release: the tarball from the self-contained build, the
        # source archive, the Debian package that dpkg-buildpackage builds from
        # it in build/debian (with its debugging symbols, .buildinfo and
        # .changes), and SHA256SUMS over them.  Every time stamp is the source's
        # date: SOURCE_DATE_EPOCH if set, else the changelog's.
        release=build/release
        rm -rf "$release" build/debian
        mkdir -p "$release" build/debian
        SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog --show-field Timestamp)}
        export SOURCE_DATE_EPOCH
        workflow tarball
        read -r artifact <build/tarball/artifact
        mv "build/tarball/packages/$artifact" "$release/"
        why=$(git rev-parse --git-dir 2>&1 >/dev/null) ||
            { echo "$0: the Debian package is built from the source archive, which holds the files git tracks, and git says: ${why%%$'\n'*}" >&2; exit 1; }
        step "making the source archive" source-archive cmake -D "DIRECTORY=$PWD/$release" -P build/tarball/SourceArchive.cmake
        read -r archive <build/tarball/source-archive
        step "building the Debian package with dpkg-buildpackage" debian \
            cmake -D "SOURCE_ARCHIVE=$PWD/$release/$archive.tar.gz" -D "DIRECTORY=$PWD/build/debian" -P cmake/DebianPackage.cmake
        mv build/debian/*.deb build/debian/*.buildinfo build/debian/*.changes "$release/"
        if command -v lintian >/dev/null; then
            # Its temporary files in the build tree, not the system's.
            mkdir -p build/tmp
            step "checking the upload with lintian" lintian lint_upload "$release"/*.changes
        else
            echo "$0: lintian was not found (Debian: lintian), so the upload is not checked" >&2
        fi
        sums=$(cd "$release" && find . -maxdepth 1 -type f -printf '%P\0' | sort -z | xargs -0 sha256sum --)
        printf '%s\n' "$sums" >"$release/SHA256SUMS"
        find "$PWD/$release" -maxdepth 1 -type f | sort
        ;;
    esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main "$@"
fi
