#!/usr/bin/env bash
# Sets up, builds and runs mixdiv: a thin front door over apt, CMake and
# CTest.  `./build.sh --help` says what each command does.
#
# Set-up is apt's own: `apt-get build-dep` installs what debian/control's
# Build-Depends declares under the command's build profiles, marked as
# installed automatically, and what that installed is noted in root's own
# record, /var/lib/mixdiv-setup/installed-packages, beside the script that
# removes it.  Set-up never removes or upgrades a package.  Without apt-get
# nothing is installed, and CMake's own checks name what is missing.  Root
# runs only in a checkout that is root's alone.  Each step says on one line
# what it does and how long it took; its output goes to a log under
# build/logs, shown where the step fails.  Everything but the program's
# line (or the artifacts' paths) goes to standard error.
#
# Sourced (`source build.sh`), it only defines its functions, which the
# suite tests.
set -euo pipefail
# The name its messages go by.
me=${0##*/}
verbose=
# Where each step's log goes.
logs=build/logs
# What set-up installed that is still installed.  Only root writes it, or
# the directory it is in, so nothing a clone's owner writes reaches apt.
# Beside it: kept-configuration, those of its packages that had only their
# configuration files before set-up, and remove, root's removal.
record_file=/var/lib/mixdiv-setup/installed-packages
# The command that acts as root for set-up: sudo, or none as root.
as_root=()
# Whether set-up made sudo ask for a password, and so holds the ticket.
sudo_asked=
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
# before, and those that had their configuration files alone; how many of
# them it installed.
installing=
before=
before_configured=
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
           sudo rights, in a copy of root's own (the README says how)

Each step's output goes to a log in build/logs/; --verbose shows it
instead.  What set-up installed is listed in
$record_file, and this removes it:
  sudo bash ${record_file%/*}/remove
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
# an interruption leaves them; with an argument, those of that state
# alone (config-files: removed, their configuration files kept).  Fails
# where dpkg-query does, whatever the shell's options: an empty list would
# make the record every package.
installed() {
    local list
    # shellcheck disable=SC2016 # dpkg-query's own fields
    list=$(dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n') ||
        { echo "$me: dpkg-query cannot list the installed packages" >&2; return 1; }
    awk -v only="${1:-}" 'only != "" ? $1 == only : $1 != "not-installed" && $1 != "config-files" { print $2 }' \
        <<<"$list" | LC_ALL=C sort
}

# Notes in the record what is installed now that was not before set-up's
# install, and keeps of what it held what is still installed: a package
# that went by other means, and came back, is not set-up's.  Notes apart
# those it added that had their configuration files alone before, for the
# removal to leave so again.  Sets noted to how many packages the install
# added.
record() {
    local now added kept='' configured='' dir=${record_file%/*}
    now=$(installed) || return 1
    added=$(LC_ALL=C comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$now"))
    noted=$(grep -c . <<<"$added" || true)
    if [ -e "$record_file" ]; then
        kept=$(LC_ALL=C sort -u "$record_file" | LC_ALL=C comm -12 - <(printf '%s\n' "$now")) || return 1
    fi
    if [ -e "$dir/kept-configuration" ]; then
        configured=$(LC_ALL=C sort -u "$dir/kept-configuration") || return 1
    fi
    kept=$(printf '%s\n%s\n' "$kept" "$added" | grep . | LC_ALL=C sort -u || true)
    configured=$(printf '%s\n%s\n' "$configured" "$(LC_ALL=C comm -12 <(printf '%s\n' "$before_configured") <(printf '%s\n' "$added"))" |
        grep . | LC_ALL=C sort -u | LC_ALL=C comm -12 - <(printf '%s\n' "$kept") || true)
    write_record "$kept" "$configured"
}

# After an install cut short: notes what it installed, and says how many
# packages that is.
say_what_was_installed() {
    if record && [ "$noted" -eq 0 ]; then
        echo "$me: nothing was installed" >&2
    elif [ -n "$noted" ]; then
        echo "$me: $noted of $(packages "$installing") installed, noted in" >&2
        echo "  $record_file" >&2
    fi
}

# "1 package", "2 packages".
packages() {
    if [ "$1" -eq 1 ]; then echo "1 package"; else echo "$1 packages"; fi
}

# Replaces, as root and whole, the record with the packages given ($1, one
# a line), kept-configuration with $2, and writes the removal beside them;
# removes all three where there are none.  Their directory, made here
# where missing, is root's, in one only root writes, and they are root's
# to write and every user's to read, whatever the caller's umask.
write_record() {
    local removal=''
    [ -z "$1" ] || removal=$(removal_script)
    # shellcheck disable=SC2016 # expanded by the shell that runs as root
    "${as_root[@]}" sh -c 'umask 022 && dir=${1%/*} &&
        if [ -z "$2" ]; then exec rm -f "$1" "$dir/kept-configuration" "$dir/remove"; fi &&
        put() { printf "%s\n" "$2" | grep . >"$1.new"; [ $? -le 1 ] && mv -f "$1.new" "$1"; } &&
        mkdir -p "$dir" && put "$1" "$2" && put "$dir/kept-configuration" "$3" && put "$dir/remove" "$4"' \
        sh "$record_file" "$1" "$2" "$removal"
}

# The removal, a script of root's that runs removal on the record.
removal_script() {
    printf '#!/bin/bash\n# Removes what mixdiv'\''s set-up installed, written by its build.sh.\nset -euo pipefail\n'
    declare -f removal packages
    printf 'removal %q\n' "$record_file"
}

# Removes what set-up installed, as the record ($1) bounds it and as apt
# would take it as no longer needed: a package of the record that is
# marked as installed automatically and that nothing outside the record
# depends on.  apt is told every other installed package is never
# to go, and that a Recommends or Suggests keeps nothing (set-up installed
# none).  A package that had its configuration files alone before set-up
# is left so again; the others are purged.  The record and its directory
# go only once apt and dpkg succeeded, and a record that cannot be read
# removes nothing.  Runs as root, under any umask.  Its directory goes
# with it, unless something else is in it.
removal() {
    local file=$1 dir=${1%/*} record kept config removed purged status
    umask 022
    if ! record=$(LC_ALL=C sort -u "$file") || [ -z "$record" ]; then
        echo "removal: $file cannot be read: nothing was removed" >&2
        return 1
    fi
    kept=''
    if [ -e "$dir/kept-configuration" ]; then
        kept=$(LC_ALL=C sort -u "$dir/kept-configuration") ||
            { echo "removal: $dir/kept-configuration cannot be read: nothing was removed" >&2; return 1; }
    fi
    # shellcheck disable=SC2016 # dpkg-query's own fields
    status=$(dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n') ||
        { echo "removal: dpkg-query cannot list the installed packages: nothing was removed" >&2; return 1; }
    config=$(
        echo 'APT::AutoRemove::RecommendsImportant "false";'
        echo 'APT::AutoRemove::SuggestsImportant "false";'
        # apt matches these against names without their architecture.
        awk '$1 != "not-installed" && $1 != "config-files" { print $2 }' <<<"$status" | LC_ALL=C sort |
            LC_ALL=C comm -23 - <(printf '%s\n' "$record") | sed -e 's/:.*//' -e 's/[][\.*^$+?(){}|]/\\&/g' |
            LC_ALL=C sort -u | awk '{ printf "APT::NeverAutoRemove:: \"^%s$\";\n", $0 }'
    )
    removed=$(apt-get -s -c <(printf '%s\n' "$config") autoremove) ||
        { printf '%s\n' "$removed" >&2; echo "removal: apt cannot tell what it would remove: nothing was removed" >&2; return 1; }
    removed=$(awk '$1 == "Remv" { print $2 }' <<<"$removed" | LC_ALL=C sort)
    # apt names a package of the machine's own architecture without it.
    if LC_ALL=C comm -23 <(printf '%s\n' "$removed") <(printf '%s\n' "$record" | sed 'p;s/:.*//' | LC_ALL=C sort -u) |
        grep -q .; then
        echo "removal: apt would remove packages set-up did not install: nothing was removed" >&2
        return 1
    fi
    if [ -n "$removed" ]; then
        apt-get -c <(printf '%s\n' "$config") autoremove || return
        # Those left with configuration files, but what kept-configuration
        # names.
        # shellcheck disable=SC2016 # dpkg-query's own fields
        status=$(dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n') || return
        purged=$(LC_ALL=C comm -12 <(printf '%s\n' "$removed") <(awk '$1 == "config-files" { print $2 }' <<<"$status" |
            sed 'p;s/:.*//' | LC_ALL=C sort -u) |
            LC_ALL=C comm -23 - <(printf '%s\n' "$kept" | sed 'p;s/:.*//' | LC_ALL=C sort -u) | grep . || true)
        # shellcheck disable=SC2086 # one package a word
        [ -z "$purged" ] || dpkg --purge $purged || return
    fi
    printf 'removal: removed %s of the %s the record held; any other is\nmarked as installed by hand, or needed by a package that stays\n' \
        "$(grep -c . <<<"$removed" || true)" "$(packages "$(grep -c . <<<"$record")")"
    rm -f "$file" "$dir/kept-configuration" "$dir/remove" && rmdir --ignore-fail-on-non-empty "$dir"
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
# do) or upgrade one (an "Inst PACKAGE [OLD VERSION] ..."), naming them:
# set-up only installs, and what it installs a removal can take back.
count_installs() {
    local removed upgraded
    removed=$(awk '$1 == "Remv" { print "  " $2 }' <<<"$1")
    upgraded=$(awk '$1 == "Inst" && $3 ~ /^\[/ { print "  " $2 }' <<<"$1")
    if [ -n "$removed" ]; then
        printf '%s: apt would remove packages to set up, and set-up removes none:\n%s\n' "$me" "$removed" >&2
    fi
    if [ -n "$upgraded" ]; then
        printf '%s: apt would upgrade packages to set up, and set-up upgrades none\n(upgrade them first):\n%s\n' \
            "$me" "$upgraded" >&2
    fi
    if [ -n "$removed$upgraded" ]; then
        echo "$me: nothing was installed" >&2
        exit 1
    fi
    count=$(grep -c '^Inst ' <<<"$1" || true)
}

# Whether dpkg left an install unfinished, by its audit, as root where
# set-up acts as root: as a user, dpkg cannot take its lock, and says
# nothing of what it found.  An audit that cannot run ends the command.
unfinished() {
    local said status=0
    # Its report alone: sudo may warn on standard error (an unresolved host
    # name), which is no unfinished install.
    said=$("${as_root[@]}" dpkg --audit) || status=$?
    if [ "$status" -ne 0 ] && [ -z "$said" ]; then
        echo "$me: dpkg cannot audit its database: nothing was installed" >&2
        exit 1
    fi
    [ -n "$said" ]
}

# Drops the ticket that set-up made sudo ask a password for, once the
# install no longer needs it, so that nothing the build runs after holds
# root's rights unasked; a ticket the user had before is theirs to keep.
forget_sudo() {
    [ -z "$sudo_asked" ] || sudo -k
    sudo_asked=
}

# Installs, with apt's own resolver, what debian/control's Build-Depends
# declares under the build profiles of a command ($1), and build-essential,
# where any of it is missing, marked as installed automatically; notes
# what that installed.  Without apt-get, nothing.
set_up() {
    local profiles plan count=
    profiles=$(profiles "$1")
    command -v apt-get >/dev/null || return 0
    if plan=$(install_plan "$profiles" 2>/dev/null); then
        count_installs "$plan"
        [ "$count" -gt 0 ] || return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            printf '%s: set-up needs root, and sudo is not installed.\nRoot sets up from a copy of its own, CLONE standing for your clone and\nCOMMIT for the commit root trusts:\n%s\n' \
                "$me" "$(root_procedure "$1")" >&2
            exit 1
        fi
        if ! sudo -n true 2>/dev/null; then
            printf '%s: set-up installs packages as root, through sudo.\nWhere sudo refuses you, root sets up from a copy of its own, CLONE\nstanding for your clone and COMMIT for the commit root trusts:\n%s\n' \
                "$me" "$(root_procedure "$1")" >&2
            sudo_asked=1
            sudo -v || { echo "$me: sudo refused: nothing was installed" >&2; exit 1; }
        fi
        as_root=(sudo)
    fi
    # Status lines in the log (APT::Status-Fd), for the step's progress.
    local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o APT::Status-Fd=1)
    # An install that an interruption cut short is finished first, as dpkg
    # asks, or apt refuses to go on.
    if unfinished; then
        step "finishing an interrupted install" dpkg-configure "${as_root[@]}" dpkg --configure -a
    fi
    if [ -z "$count" ]; then
        # No package lists yet, or stale ones.
        step "updating the package lists" apt-update "${apt[@]}" update
        plan=$(install_plan "$profiles") || { echo "$me: apt cannot install what debian/control declares" >&2; exit 1; }
        count_installs "$plan"
        [ "$count" -gt 0 ] || { forget_sudo; return 0; }
    fi
    if ! before=$(installed) || ! before_configured=$(installed config-files); then
        echo "$me: nothing was installed" >&2
        exit 1
    fi
    installing=$count
    # --no-remove: should debian/control change since the plan, apt still
    # removes nothing.  Marked automatic, apt's autoremove can take them.
    step "installing $(packages "$count") (debian/control)" install \
        "${apt[@]}" -o APT::Get::Build-Dep-Automatic=true --no-install-recommends --no-remove -P "$profiles" build-dep ./
    record || exit 1
    installing=
    forget_sudo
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

# Where root runs, whether the checkout is root's alone, as root runs and
# reads nothing another user can change: its physical directory and each
# directory above it root's and written by no other user (a group's write
# only where the group is root's; a sticky one of root's too, as /tmp: no
# other user can move what is in it), and every
# file in it but what is under build/ root's, written by no other user (a
# group's write only where the group is root's) and no symbolic link,
# which could point at another user's file; build and build/logs
# themselves too.  What is deeper in build/ is what root's own commands
# made.  Names on standard output the first path that is not so.  The
# suite, run by another user with id's stand-in saying root, checks for
# that user instead.
roots_alone() {
    local uid=$EUID gid=0 dir found
    [ "$EUID" -eq 0 ] || gid=${GROUPS[0]}
    dir=$(pwd -P)
    while :; do
        found=$(find "$dir" -maxdepth 0 \( \( ! -user 0 ! -user "$uid" \) -o \
            \( \( -perm -0002 -o -perm -0020 ! -group "$gid" \) ! -perm -1000 \) \) -print) || found=$dir
        [ -z "$found" ] || { echo "$found"; return 1; }
        [ "$dir" != / ] || break
        dir=${dir%/*}
        dir=${dir:-/}
    done
    local wrong=(\( -type l -o ! -user "$uid" -o -perm -0002 -o \( -perm -0020 ! -group "$gid" \) \) -print -quit)
    found=$(find . -path ./build -prune -o "${wrong[@]}") || found=.
    [ -z "$found" ] || { echo "${found#./}"; return 1; }
    for dir in build build/logs; do
        [ -e "$dir" ] || [ -L "$dir" ] || return 0
        found=$(find "$dir" -maxdepth 0 "${wrong[@]}") || found=$dir
        [ -z "$found" ] || { echo "$found"; return 1; }
    done
}

# What root runs to set up for a user's command ($1: run, test, ...) from
# a copy of its own, the README's block: git's own transport copies the
# clone, its upload side run as the clone's owner, so that neither the
# clone's configuration nor its hooks run as root, and the copy holds
# exactly the commit root trusts.
root_procedure() {
    cat <<EOF
owner=\$(stat -c %U CLONE) && git clone --quiet --no-local --no-checkout \\
    -u "runuser -u \$owner -- git-upload-pack" CLONE /root/mixdiv-setup &&
  cd /root/mixdiv-setup && git checkout --quiet --detach COMMIT &&
  ./build.sh setup ${1:-run}
cd / && rm -rf /root/mixdiv-setup
EOF
}

# As root, ends the command, having done nothing, where the checkout is
# not root's alone, with what root can run instead to set up for the
# command $1.
refuse_unless_roots_alone() {
    local path
    [ "$(id -u)" -eq 0 ] || return 0
    path=$(roots_alone) && return 0
    printf '%s: root runs only in a checkout that is root'\''s alone, and another\nuser can change this one, at\n  %s\n' \
        "$me" "$path" >&2
    printf 'To set up for a user, root copies their clone (CLONE) and sets up from\nthe commit it trusts (COMMIT):\n%s\n' \
        "$(root_procedure "$1")" >&2
    exit 1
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
        if [ -n "$("${as_root[@]}" dpkg --audit 2>/dev/null)" ]; then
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
    # The command whose set-up this is.
    local needs=$command
    if [ "$command" = setup ]; then
        case ${1:-} in
        run | test | bench | package) ;;
        '') usage "setup needs the command to set up for: run, test, bench or package" ;;
        *) usage "setup: not a command to set up for: $1" ;;
        esac
        needs=$1
    fi
    refuse_unless_roots_alone "$needs"
    [ ! -t 2 ] || terminal=1
    trap interrupted INT TERM
    trap 'show_typing; forget_sudo' EXIT
    hide_typing
    set_up "$needs"
    [ "$command" != setup ] || return 0
    command -v cmake >/dev/null || { echo "$me: cmake was not found (Debian: cmake)" >&2; exit 1; }

    case $command in
    run)
        # Only the program: no tests were asked for.
        build_preset program
        show_typing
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
