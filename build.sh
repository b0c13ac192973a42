#!/usr/bin/env bash
# Sets up, builds and runs mixdiv: a thin front door over apt, CMake and
# CTest.  `./build.sh --help` says what each command does.
#
# Set-up is apt's own: `apt-get build-dep` installs what debian/control's
# Build-Depends declares under the command's build profiles, and what that
# installed is noted in root's own record,
# /var/lib/mixdiv-setup/installed-packages.  Set-up never removes a
# package.  Without apt-get nothing is installed, and CMake's own checks
# name what is missing.  Each step says on one line what it does and how
# long it took; its output goes to a log under build/logs, shown where the
# step fails.  Everything but the program's line (or the artifacts' paths)
# goes to standard error.
#
# Sourced (`source build.sh`), it only defines its functions, which the
# suite tests.
set -euo pipefail
# The name its messages go by.
me=${0##*/}
verbose=
# Where each step's log goes: build/logs, but for root where others can
# write in the clone, a directory of root's own (use_private_logs).
logs=build/logs
# What set-up installed that is still installed.  Only root writes it, or
# the directory it is in, so nothing a clone's owner writes reaches apt.
record_file=/var/lib/mixdiv-setup/installed-packages
# The command that acts as root for set-up: sudo, or none as root.
as_root=()
# Whether standard error is a terminal, where a step shows its progress.
terminal=
# Whether the screen's last line is a step's, still open.
open_line=
# The terminal's settings (stty -g) while its echo is off.
typing=
# The command of the step under way, and its log; with --verbose, the
# end of the pipe that the copy of its output to the screen holds, and the
# copy; on a terminal, the second its line waits for.
running=
running_log=
copying=
copier=
ticking=
# While set-up installs: how many packages it installs, and those installed
# before; how many of them it installed.
installing=
before=
noted=

help() {
    cat <<EOF
usage: $me [--verbose] COMMAND

Sets up what COMMAND needs (apt-get build-dep, as root or through sudo),
builds it under build/ and runs it:

  run      build the program alone and run it: standard output holds
           exactly its line, and the exit status is the program's
  test     build the presets test, dynamic and asan and run their suites
  bench    build, then measure start-up against other programs
  package  make the release artifacts in build/release and print their
           paths: tarball, source archive, Debian package and upload
  setup COMMAND
           only set up what COMMAND needs: as root, for a user without
           sudo rights, in their clone, where it writes nothing

Each step's output goes to a log in build/logs/; --verbose shows it
instead.  What set-up installed is listed in
$record_file, and this removes it:
  sudo apt-get purge \$(cat $record_file) &&
    sudo rm -r ${record_file%/*}
EOF
}

# A usage error: what was wrong ($1), then the usage, each within 80
# columns.
usage() {
    printf '%s: %s\nusage: %s [--verbose] run|test|bench|package|setup COMMAND\n' "$me" "$1" "$me" >&2
    # As the shell that started it finds it: a bare name it would look up
    # on PATH.
    local again=$0
    [[ $again == */* ]] || again=./$again
    printf "'%q --help' says more.\n" "$again" >&2
    exit 2
}

# The build profiles whose Build-Depends a command needs (debian/control).
profiles() {
    case $1 in
    run) echo nocheck ;;
    bench) echo nocheck,pkg.mixdiv.bench ;;
    test) echo pkg.mixdiv.analysis,pkg.mixdiv.release ;;
    package) echo pkg.mixdiv.release ;;
    esac
}

# The latest progress a step's tool reported in its log ($1), as the step's
# line shows it: make's "[ 45%]", ninja's "[12/80]", ctest's "12/80 Test
# #3", apt's status lines (APT::Status-Fd) "dlstatus:1:9.5:..." and
# "pmstatus:cmake:45.4:...".
progress_of() {
    awk -F: '
        /^\[ *[0-9]+%\]/ { shown = $0; sub(/^\[ */, "", shown); sub(/\].*/, "", shown) }
        /^\[[0-9]+\/[0-9]+\]/ { shown = $0; sub(/^\[/, "", shown); sub(/\].*/, "", shown) }
        /^ *[0-9]+\/[0-9]+ Test +#/ { shown = $0; sub(/^ */, "", shown); sub(/ .*/, "", shown) }
        /^dlstatus:/ { shown = sprintf("downloading %d%%", $3) }
        /^pmstatus:/ { shown = sprintf("%d%%", $3) }
        END { print shown }' "$1"
}

# Runs a step, the arguments after its description ($1) and its log's name
# ($2): says what it does, keeps its output in $logs/NAME.log (with
# --verbose, shows it too) and ends its line with how long it took.  On a
# terminal, the line shows the latest progress in the log as the step goes,
# and the time so far.
# A failed step shows its log's last lines (a test step: ctest's account of
# the failed tests) and ends the command with status 1.
#
# The command runs in the background, with Ctrl-C's signals as the shell
# found them, and the shell waits for it: so an interruption is answered at
# once, and only this shell draws on the screen.
step() {
    local what=$1 name=$2 log=$logs/$2.log start=$SECONDS status=0 out to from
    shift 2
    mkdir -p "$logs"
    if [ -n "$verbose" ]; then
        echo "$me: $what" >&2
        # A Ctrl-C must not end the copy while the command still writes:
        # apt, which finishes what it started, would die of SIGPIPE.  env
        # sets what tee runs with: bash 5.3 puts INT and QUIT back to their
        # default at an exec in a process substitution, whatever its trap.
        # Its standard output, a pipe to this shell, it keeps on 3 alone:
        # read to its end, that waits for the copy, whatever bash takes
        # for its children.
        coproc copy { exec 3>&1 >&2 && exec env --ignore-signal=INT,QUIT tee "$log"; }
        # shellcheck disable=SC2154 # copy_PID: coproc's own
        to=${copy[1]} from=${copy[0]} copier=$copy_PID
        exec {out}>&"$to" {copying}<&"$from" {to}>&- {from}<&-
    else
        printf '%s: %s ...' "$me" "$what" >&2
        open_line=1
        exec {out}>"$log"
    fi
    # A command in place of the subshell; a function of this script in it.
    (
        trap - INT QUIT
        [ "$(type -t "$1")" = function ] || exec "$@"
        "$@"
    ) >&"$out" 2>&1 </dev/null {out}>&- &
    running=$! running_log=$log
    exec {out}>&-
    watch "$what" "$log" "$start"
    running=
    # The whole output is in the log before the log is read.
    wait_for_copy
    open_line=
    if [ "$status" -eq 0 ]; then
        [ -n "$verbose" ] || echo " done ($((SECONDS - start)) s)" >&2
        return 0
    fi
    [ -n "$verbose" ] || echo " failed ($((SECONDS - start)) s)" >&2
    # An install that failed half way may have installed some packages.
    [ -z "$installing" ] || say_what_was_installed
    if [ -z "$verbose" ]; then
        case $name in
        test-*) ctest_failures "$log" ;;
        *) tail -n 40 "$log" | sed 's/^/    /' ;;
        esac >&2
    fi
    say_where "$me: $what: failed; its output is in" "$log"
    exit 1
}

# Says $1 and then a path ($2) on one line, or where that would pass 80
# columns, the path on a line of its own.
say_where() {
    if [ $((${#1} + 1 + ${#2})) -le 80 ]; then
        echo "$1 $2" >&2
    else
        printf '%s\n  %s\n' "$1" "$2" >&2
    fi
}

# Waits for the copy of a step's output, with --verbose, to end with it:
# until the pipe it holds ends, then until it has gone, as the pipe ends
# a moment before.
wait_for_copy() {
    [ -n "$copying" ] || return 0
    read -r -u "$copying" _ || true
    exec {copying}<&-
    wait "$copier" 2>/dev/null || true
    copying='' copier=''
}

# Waits for the running command and sets status to its.  On a terminal,
# without --verbose, the open line "WHAT ..." ($1) is drawn again each
# second with the latest progress in the log ($2) and the time since START
# ($3), so that a long compile never looks frozen; cut to the terminal's 80
# columns, less the last, where the cursor would wrap.  It is left as it
# was, for its end.
watch() {
    local what=$1 log=$2 start=$3 ended line='' shown elapsed
    status=0
    if [ -z "$terminal" ] || [ -n "$verbose" ]; then
        wait "$running" || status=$?
        return 0
    fi
    while :; do
        sleep 1 >/dev/null 2>&1 &
        ticking=$!
        status=0
        wait -n -p ended "$running" "$ticking" || status=$?
        [ "$ended" != "$running" ] || break
        shown=$(progress_of "$log")
        elapsed=$((SECONDS - start))
        printf -v line '%s: %s ... %s%d:%02d' "$me" "$what" "${shown:+$shown }" $((elapsed / 60)) $((elapsed % 60))
        printf '\r%s\033[K' "${line:0:79}" >&2
    done
    end_tick
    [ -z "$line" ] || printf '\r%s: %s ...\033[K' "$me" "$what" >&2
}

# Ends the second a step's line waits for, if any: nothing this command
# started outlives it.
end_tick() {
    [ -n "$ticking" ] || return 0
    kill "$ticking" 2>/dev/null || true
    wait "$ticking" 2>/dev/null || true
    ticking=
}

# ctest's own account of a run, from its output: the totals and the tests
# that did not run.
ctest_summary() {
    sed -n '/^[0-9]*% tests passed, /,$p' "$1" | grep -v '^$' || true
}

# ctest's output less the tests that passed: the failed tests with their
# output, and its summary.
ctest_failures() {
    grep -Ev '^Internal ctest |^Test project |^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^$' "$1" || true
}

# The installed packages, one a line, sorted: those half installed too, as
# an interruption leaves them.  Fails where dpkg-query does, whatever the
# shell's options: an empty list would make the record every package.
installed() {
    local list
    # shellcheck disable=SC2016 # dpkg-query's own fields
    list=$(dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n') ||
        { echo "$me: dpkg-query cannot list the installed packages" >&2; return 1; }
    awk '$1 != "not-installed" && $1 != "config-files" { print $2 }' <<<"$list" | LC_ALL=C sort
}

# Notes in the record what is installed now that was not before set-up's
# install, and keeps of what it held what is still installed: a package
# that went by other means, and came back, is not set-up's.  Sets noted to
# how many packages the install added.
record() {
    local now added kept=
    now=$(installed) || return 1
    added=$(LC_ALL=C comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$now"))
    noted=$(grep -c . <<<"$added" || true)
    if [ -e "$record_file" ]; then
        kept=$(LC_ALL=C sort -u "$record_file" | LC_ALL=C comm -12 - <(printf '%s\n' "$now")) || return 1
    fi
    write_record "$(printf '%s\n%s\n' "$kept" "$added" | grep . | LC_ALL=C sort -u)"
}

# After an install cut short: notes what it installed, and says how many
# packages that is.
say_what_was_installed() {
    if record && [ "$noted" -eq 0 ]; then
        echo "$me: nothing was installed" >&2
    elif [ -n "$noted" ]; then
        echo "$me: $noted of $installing packages installed, noted in $record_file" >&2
    fi
}

# Replaces the record with the packages given ($1, one a line), as root
# and whole, or removes it where there are none.  Its directory, made here
# where missing, is root's, in one only root writes.
write_record() {
    if [ -z "$1" ]; then
        "${as_root[@]}" rm -f "$record_file"
    else
        # shellcheck disable=SC2016 # expanded by the shell that runs as root
        printf '%s\n' "$1" | "${as_root[@]}" sh -c \
            'umask 022 && mkdir -p "${1%/*}" && cat >"$1.new" && mv -f "$1.new" "$1"' sh "$record_file"
    fi
}

# What apt would do to install what the build profiles ($1) need, by a
# simulation, which needs no root: its lines "Inst PACKAGE ..." and "Remv
# PACKAGE ...".  Fails where apt cannot tell (no package lists, or stale
# ones), saying why on standard error.
install_plan() {
    local said
    said=$(LC_ALL=C apt-get -s -q --no-install-recommends -P "$1" build-dep ./ 2>&1) || { printf '%s\n' "$said" >&2; return 1; }
    grep -E '^(Inst|Remv) ' <<<"$said" || true
}

# Sets count to how many packages the plan ($1) installs.  Ends the
# command where it would remove a package (as a Build-Conflicts makes apt
# do), naming them: set-up only installs.
count_installs() {
    local removed
    removed=$(awk '$1 == "Remv" { print "  " $2 }' <<<"$1")
    if [ -n "$removed" ]; then
        printf '%s: apt would remove packages to set up, and set-up removes none:\n%s\n%s: nothing was installed\n' \
            "$me" "$removed" "$me" >&2
        exit 1
    fi
    count=$(grep -c '^Inst ' <<<"$1" || true)
}

# Installs, with apt's own resolver, what debian/control's Build-Depends
# declares under the build profiles of a command ($1), and build-essential,
# where any of it is missing; notes what that installed.  Without apt-get,
# nothing.
set_up() {
    local profiles plan count=
    profiles=$(profiles "$1")
    command -v apt-get >/dev/null || return 0
    if plan=$(install_plan "$profiles" 2>/dev/null); then
        count_installs "$plan"
        [ "$count" -gt 0 ] || return 0
    fi
    local how="./build.sh setup $1"
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            printf '%s: set-up needs root, and sudo is not installed: as root,\nin %s, run: %s\n' \
                "$me" "$PWD" "$how" >&2
            exit 1
        fi
        if ! sudo -n true 2>/dev/null; then
            printf '%s: set-up installs packages as root, through sudo.  Where\nsudo refuses you, have root run, in\n%s:\n  %s\n' \
                "$me" "$PWD" "$how" >&2
            sudo -v || { echo "$me: sudo refused: nothing was installed" >&2; exit 1; }
        fi
        as_root=(sudo)
    fi
    # Status lines in the log (APT::Status-Fd), for the step's progress.
    local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o APT::Status-Fd=1)
    # An install that an interruption cut short is finished first, as dpkg
    # asks, or apt refuses to go on.
    if [ -n "$(dpkg --audit 2>/dev/null)" ]; then
        step "finishing an interrupted install" dpkg-configure "${as_root[@]}" dpkg --configure -a
    fi
    if [ -z "$count" ]; then
        # No package lists yet, or stale ones.
        step "updating the package lists" apt-update "${apt[@]}" update
        plan=$(install_plan "$profiles") || { echo "$me: apt cannot install what debian/control declares" >&2; exit 1; }
        count_installs "$plan"
        [ "$count" -gt 0 ] || return 0
    fi
    before=$(installed) || { echo "$me: nothing was installed" >&2; exit 1; }
    installing=$count
    # --no-remove: should debian/control change since the plan, apt still
    # removes nothing.
    step "installing $count packages (debian/control)" install \
        "${apt[@]}" --no-install-recommends --no-remove -P "$profiles" build-dep ./
    record || exit 1
    installing=
}

# Configures and builds a preset, a step each; the further arguments are
# cmake --build's.
build_preset() {
    local preset=$1
    shift
    step "configuring build/$preset" "configure-$preset" cmake --preset "$preset"
    step "building build/$preset" "build-$preset" cmake --build --preset "$preset" --parallel "$(nproc)" "$@"
}

# Configures, builds and tests a preset, a step each; prints ctest's
# summary.
check() {
    local preset=$1
    build_preset "$preset"
    step "testing build/$preset" "test-$preset" ctest --preset "$preset" --parallel "$(nproc)"
    ctest_summary "$logs/test-$preset.log" >&2
}

# The checks that applied to none of the builds given, each once with the
# reason its first configuring gave: the features that FeatureSummary
# lists as disabled in a build and as enabled in none.
not_applied() {
    local build run=() not_run=()
    for build; do
        run+=("$build/checks-run.txt")
        not_run+=("$build/checks-not-run.txt")
    done
    awk '!sub(/^ \* /, "") { next }
         { name = substr($0, 1, index($0, ",") - 1) }
         FILENAME ~ /checks-run[.]txt$/ { run[name]; next }
         !(name in run) && !seen[name]++ { print " * " $0 }' \
        "${run[@]}" "${not_run[@]}"
}

# Keys typed while the command runs are not echoed into its lines, nor a
# password typed before sudo asks for it: on a terminal whose foreground
# this command is, echo is off until it ends.  What was typed stays there
# for whatever reads the terminal next.  A command in the background leaves
# the terminal alone (changing it would stop the command).
hide_typing() {
    local stat pgrp tpgid
    [ -t 0 ] && stat=$(</proc/$BASHPID/stat) 2>/dev/null || return 0
    # The fields after the command's name: state, ppid, pgrp, session,
    # tty_nr, tpgid.
    read -r _ _ pgrp _ _ tpgid _ <<<"${stat##*) }"
    [ "$pgrp" = "$tpgid" ] && typing=$(stty -g) || return 0
    stty -echo
}

# The terminal as hide_typing found it.
show_typing() {
    [ -z "$typing" ] || stty "$typing" || true
    typing=
}

# Root keeps its logs in a directory of its own, and writes nothing in the
# clone, wherever another user could point a path there (build,
# build/logs, a log) at a file of root's: where the clone, its build/ or
# its build/logs is not root's alone.  The logs of a failed command stay,
# for root to read.
use_private_logs() {
    local path
    [ "$(id -u)" -eq 0 ] || return 0
    for path in . build build/logs; do
        [ -e "$path" ] || [ -L "$path" ] || continue
        # A link's mode lets every user write.
        if [ "$(stat -c %u "$path")" -ne 0 ] || [ -n "$(find "$path" -maxdepth 0 -perm /022)" ]; then
            logs=$(mktemp -d "${TMPDIR:-/tmp}/mixdiv-logs.XXXXXX")
            trap 'ended=$?; show_typing; drop_private_logs "$ended"' EXIT
            return 0
        fi
    done
}

# Removes root's own logs ($logs, where use_private_logs made it) but
# where the command failed ($1) and a log was written.
drop_private_logs() {
    [ "$logs" != build/logs ] || return 0
    if [ "$1" -eq 0 ]; then
        rm -rf "$logs"
    else
        rmdir "$logs" 2>/dev/null || true
    fi
}

# Names on standard error, if any, the checks that applied to none of the
# builds given.
report_not_applied() {
    local skipped
    skipped=$(not_applied "$@")
    [ -z "$skipped" ] || printf '%s: checks that applied to none of the builds:\n%s\n' "$me" "$skipped" >&2
}

# Ends the command on an interruption with one line.  An install is not
# left running unseen: apt stops a download at once, but finishes an install
# it began.  This says which, waits for it, drawing its progress, then says
# how many packages it installed, noted as ever, and whether dpkg, where
# the signal reached it too and killed it, left the install for the next
# set-up to finish.
# Nothing is drawn after the line.
interrupted() {
    trap '' INT TERM
    end_tick
    [ -z "$open_line" ] || echo >&2
    if [ -n "$installing" ]; then
        if [ -n "$running" ]; then
            local doing="apt is stopping its download"
            ! grep -q '^pmstatus:' "$running_log" || doing="apt is finishing the install it began"
            if [ -n "$verbose" ]; then
                echo "$me: $doing" >&2
            else
                printf '%s: %s ...' "$me" "$doing" >&2
                open_line=1
            fi
            watch "$doing" "$running_log" "$SECONDS"
            # All that apt said is shown before the end.
            wait_for_copy
            [ -n "$verbose" ] || echo " done" >&2
            open_line=
        fi
        say_what_was_installed
        if [ -n "$(dpkg --audit 2>/dev/null)" ]; then
            echo "$me: dpkg left the install unfinished; set-up finishes it when next run" >&2
        fi
    elif [ -n "$running" ]; then
        # A Ctrl-C reached it as well; a TERM sent to this shell alone did
        # not.  It ends before the command does.
        kill "$running" 2>/dev/null || true
        wait "$running" 2>/dev/null || true
    fi
    echo "$me: interrupted" >&2
    exit 130
}

main() {
    cd "$(dirname "$0")"
    if [ "${1:-}" = --verbose ]; then
        verbose=1
        shift
    fi
    case ${1:-} in
    -h | --help) help; return 0 ;;
    run | test | bench | package | setup) ;;
    '') usage "no command given" ;;
    *) usage "not a command: $1" ;;
    esac
    local command=$1
    shift
    [ ! -t 2 ] || terminal=1
    trap interrupted INT TERM
    trap show_typing EXIT
    use_private_logs
    hide_typing
    if [ "$command" = setup ]; then
        case ${1:-} in
        run | test | bench | package) ;;
        '') usage "setup needs the command to set up for: run, test, bench or package" ;;
        *) usage "setup: not a command to set up for: $1" ;;
        esac
        set_up "$1"
        return 0
    fi
    set_up "$command"
    command -v cmake >/dev/null || { echo "$me: cmake was not found (Debian: cmake)" >&2; exit 1; }

    case $command in
    run)
        # Only the program: no tests were asked for.
        build_preset program
        show_typing
        drop_private_logs 0
        exec build/program/mixdiv "$@"
        ;;
    test)
        # The shipped build with the analysers, then the dynamic build under
        # memcheck, then the sanitizers' build: each with warnings as errors.
        local preset
        for preset in test dynamic asan; do check "$preset"; done
        report_not_applied build/test build/dynamic build/asan
        ;;
    bench)
        [ "$(uname -m)" = x86_64 ] || { echo "$me: the benchmark's floor program is x86-64 code" >&2; exit 1; }
        build_preset program --target mixdiv startup printf_default printf_static f2c_plain floor
        build_preset program-shared
        bench/measure.sh build/program/bench/startup build/program/mixdiv build/program-shared/mixdiv \
            build/program/bench/printf_default build/program/bench/printf_static build/program/bench/f2c_plain \
            build/program/bench/floor
        ;;
    package)
        package
        ;;
    esac
}

# lintian on the upload, every kind of tag shown: any tag fails it but
# those that stand, each with its reason, in debian/lintian-standing-tags;
# so does lintian's own failure, and a list that cannot be read.
lint_upload() {
    local output status=0 standing unexplained
    standing=$(sed -e '/^#/d' -e '/^$/d' debian/lintian-standing-tags) || return
    output=$(lintian --pedantic --display-info --display-experimental \
        --fail-on info,pedantic,experimental,warning,error "$@" 2>&1) || status=$?
    printf '%s\n' "$output"
    # 2: it found tags.
    [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || return "$status"
    unexplained=$(printf '%s\n' "$output" | grep -E '^[EWIPX]: ' | sed -E 's/ \[[^]]*\]$//' |
        grep -vxF "$standing") || true
    if [ -n "$unexplained" ]; then
        printf '%s: lintian found tags that do not stand:\n%s\n' "$me" "$unexplained"
        return 1
    fi
}

# Into build/release: the tarball from the self-contained build, the source
# archive, the Debian upload that dpkg-buildpackage builds from it in
# build/debian (the source package, the binary package with its debugging
# symbols, the .buildinfo and the .changes over them), its build log checked
# by blhc and the upload by lintian, and SHA256SUMS over them; their paths
# printed.
package() {
    local release=build/release
    rm -rf "$release" build/debian
    mkdir -p "$release" build/debian
    build_preset tarball
    step "packing the tarball" pack-tarball cpack --preset tarball
    local artifact archive why
    read -r artifact <build/tarball/artifact
    mv "build/tarball/packages/$artifact" "$release/"
    why=$(git rev-parse --git-dir 2>&1 >/dev/null) || {
        printf '%s: the Debian package is built from the source archive, which holds\nthe files git tracks, and git says:\n  %s\n' \
            "$me" "${why%%$'\n'*}" >&2
        exit 1
    }
    step "making the source archive" source-archive cmake -D "DIRECTORY=$PWD/$release" -P build/tarball/SourceArchive.cmake
    read -r archive <build/tarball/source-archive
    step "building the Debian package" debian \
        cmake -D "SOURCE_ARCHIVE=$PWD/$release/$archive.tar.gz" -D "DIRECTORY=$PWD/build/debian" -D FULL=ON \
        -P cmake/DebianPackage.cmake
    mv build/debian/*.dsc build/debian/*.tar.* build/debian/*.deb build/debian/*.buildinfo build/debian/*.changes \
        "$release/"
    # The package build's log, as Debian's buildds check it: every compiler
    # and linker command with the hardening flags.
    step "checking the build log with blhc" blhc blhc --all "$logs/debian.log"
    # Its temporary files in the build tree.
    mkdir -p build/tmp
    TMPDIR="$PWD/build/tmp" step "checking the upload with lintian" lintian lint_upload "$release"/*.changes
    local sums
    sums=$(cd "$release" && find . -maxdepth 1 -type f -printf '%P\0' | sort -z | xargs -0 sha256sum --)
    printf '%s\n' "$sums" >"$release/SHA256SUMS"
    find "$PWD/$release" -maxdepth 1 -type f | sort
}

# exit: bash reads a script as it runs it, so a line appended to this file
# meanwhile would run too.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main "$@"
    exit
fi
