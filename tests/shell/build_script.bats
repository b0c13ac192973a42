#!/usr/bin/env bats
# build.sh's own logic, sourced and run in a scratch directory: set-up over
# stand-ins for apt-get, dpkg-query, sudo and id; a step's log, status and
# progress; ctest's account of a run; the checks that applied to no build;
# lintian's tags on the upload; an interruption; the help.

# The code under test is in single quotes, for the shell that runs it;
# sourced.bash reads name and sets here.  bats runs each case in a process
# of its own, where run sets the stderr that its helpers read: Debian
# testing's shellcheck takes that for a change lost in a subshell.
# shellcheck disable=SC2016,SC2030,SC2031,SC2034,SC2154
bats_require_minimum_version 1.5.0

setup() {
    name=build.sh
    load sourced
    script=$(cd "$here/../.." && pwd)/build.sh
}

# Shell code that sends standard error, the screen, to the file err, which
# a command can wait on for what has been drawn, and copies it back at the
# end.
screen_in_err='exec 3>&2 2>err && trap '\''cat err >&3; rm -rf "$sandbox"'\'' EXIT && '

simulate=$'apt-get -s -q --no-install-recommends -P nocheck build-dep ./\n'
apt='apt-get -y -q -o APT::Status-Fd=1 '
install="${apt}-o APT::Get::Build-Dep-Automatic=true --no-install-recommends --no-remove -P nocheck build-dep ./"$'\n'

# set_up for the profiles of `run`, on a machine with one package (old)
# installed, which an earlier set-up noted with one since removed (gone),
# and which the shell code $1 sets up further: it ends with status $2,
# asks apt-get and sudo exactly $3, in order (sudo's write of the record
# shown as "sudo writes the record"), leaves the record holding exactly
# the bytes $4 and says $5 on standard error.
set_up_on() {
    local machine=$1 expected_status=$2 calls=$3 recorded=$4 said=${5:-}
    run --separate-stderr sourced_with_stand_ins \
        'only() { mkdir bin; for tool; do ln -s "$stand_ins/$tool" bin/; done;
                  for tool in cat grep rm sed; do ln -s "$(command -v $tool)" bin/; done; PATH=$PWD/bin; } &&
         echo old >fake/installed && printf "gone\nold\n" >fake/record && '"$machine"' &&
         status=0 && { (set_up run) || status=$?; } && echo "status $status";
         sed -E "s/^sudo (sh -c|rm -f) .*/sudo writes the record/" fake/calls 2>/dev/null;
         echo ---; cat fake/record 2>/dev/null; echo "(end)"'
    assert_equal "$output" "$(printf 'status %s\n%s---\n%s(end)' "$expected_status" "$calls" "$recorded")"
    assert_stderr_has "$said"
}

unchanged=$'gone\nold\n'

# The README's block of what root runs to set up for a user, from a copy
# of its own.
root_procedure() {
    sed -n '/^owner=\$(stat -c %U CLONE)/,/^```/{/^```/d;p}' "$here/../../README.md"
}

@test "set-up: nothing missing" {
    set_up_on 'touch fake/lists && FAKE_UID=1000' 0 "$simulate" "$unchanged"
}

# The record keeps of what it held what is still installed, adds what the
# install added, and is sorted bytewise, whatever the locale.
@test "set-up: as root" {
    set_up_on "touch fake/lists && printf 'cmake\\nlibf2c2-dev\\n' >fake/missing && FAKE_UID=0" 0 \
        "${simulate}dpkg --audit"$'\n'"$install" $'cmake\nlibf2c2-dev\nold\n'
}

@test "set-up: an install interrupted before" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && echo half >fake/audit && FAKE_UID=0' 0 \
        "${simulate}dpkg --audit"$'\n'"dpkg --configure -a"$'\n'"$install" $'cmake\nold\n'
}

@test "set-up: a package removed before, its configuration files left" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && echo cmake >fake/config-files && FAKE_UID=0' 0 \
        "${simulate}dpkg --audit"$'\n'"$install" $'cmake\nold\n'
}

@test "set-up: no package lists" {
    set_up_on 'echo cmake >fake/missing && FAKE_UID=0' 0 \
        "${simulate}dpkg --audit"$'\n'"${apt}update"$'\n'"$simulate$install" $'cmake\nold\n'
}

# The record is root's: a user with sudo writes it through sudo.
@test "set-up: sudo without a password" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 FAKE_SUDO=nopasswd && export FAKE_SUDO' 0 \
        "${simulate}sudo -n true"$'\n'"sudo dpkg --audit"$'\n'"dpkg --audit"$'\n'"sudo env DEBIAN_FRONTEND=noninteractive $install${install}sudo writes the record"$'\n' \
        $'cmake\nold\n'
}

@test "set-up: dpkg-query failing" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && touch fake/dpkg-query-fails && FAKE_UID=0' 1 \
        "${simulate}dpkg --audit"$'\n' "$unchanged" "dpkg-query cannot list the installed packages"
}

@test "set-up: no sudo rights" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 FAKE_SUDO=password && export FAKE_SUDO' 1 \
        "${simulate}sudo -n true"$'\n'"sudo -v"$'\n' "$unchanged" \
        $'through sudo.\nWhere sudo refuses you, root sets up from a copy of its own, CLONE\nstanding for your clone and COMMIT for the commit root trusts:\n'"$(root_procedure)"
}

@test "set-up: no sudo" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 && only apt-get dpkg-query id &&
               ! command -v sudo' 1 "$simulate" "$unchanged" \
        $'sudo is not installed.\nRoot sets up from a copy of its own, CLONE standing for your clone and\nCOMMIT for the commit root trusts:\n'"$(root_procedure)"
}

@test "set-up: no apt" {
    set_up_on 'echo cmake >fake/missing && FAKE_UID=0 && only id && ! command -v apt-get' 0 "" "$unchanged"
}

# An install that failed half way notes what it installed.
@test "set-up: an install failing" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && touch fake/fails && FAKE_UID=0' 1 \
        "${simulate}dpkg --audit"$'\n'"$install" $'cmake\nold\n' $'build.sh: 1 of 1 package installed, noted in\n  /'
}

# Set-up removes nothing: where apt's plan removes a package, it names it
# and stops before installing; should debian/control change after the
# plan, apt refuses to remove at the install.
@test "set-up: apt would remove a package" {
    set_up_on 'touch fake/lists && echo cmake >fake/missing && printf "git\ngitk\n" >fake/removes && FAKE_UID=0' 1 \
        "$simulate" "$unchanged" $'and set-up removes none:\n  git\n  gitk\nbuild.sh: nothing was installed\n'
    set_up_on 'touch fake/lists && echo cmake >fake/missing && echo old >fake/removes-later && FAKE_UID=0' 1 \
        "${simulate}dpkg --audit"$'\n'"$install" $'old\n' $'build.sh: nothing was installed\n    E: Packages need to be removed but remove is disabled.\n'
}

# The record's entries, one set-up after another, stay one each, and a
# package noted and removed since is not noted again: installed again by
# hand, it is the user's.
@test "set-up: the record over several set-ups" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && FAKE_UID=0 && printf "cmake\nvalgrind\n" >fake/missing && set_up run &&
         echo valgrind >fake/missing && sed -i /valgrind/d fake/installed && set_up run &&
         sed -i /valgrind/d fake/installed && echo cmake >fake/missing && sed -i /cmake/d fake/installed && set_up run &&
         echo valgrind >>fake/installed && set_up run && cat fake/record; echo "(end)"'
    assert_success
    assert_output $'cmake\n(end)'
}

# Sorted bytewise under a real locale that sorts otherwise (en_US.UTF-8
# puts lib-z after libf2c2-dev), so that comm takes each list.
@test "set-up: the record under a real locale" {
    command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ] ||
        skip "localedef or the locales' sources are missing (Debian: libc-bin, locales)"
    run --separate-stderr sourced_with_stand_ins \
        'mkdir locales && localedef -i en_US -f UTF-8 locales/en_US.UTF-8 &&
         export LOCPATH=$PWD/locales LANG=en_US.UTF-8 && [ "$(printf "lib-z\nliba\n" | sort | head -n 1)" = liba ] &&
         touch fake/lists && FAKE_UID=0 && printf "lib-z\nlibf2c2-dev\n" >fake/missing && printf "g++\ngcc\nlib-z\nliba\n" >fake/installed &&
         printf "liba\n" >fake/record && set_up run && printf "lib-y\n" >fake/missing && set_up run && cat fake/record'
    assert_success
    assert_output $'lib-y\nlib-z\nliba\nlibf2c2-dev'
    [[ $stderr != *"sorted order"* ]] || fail "$stderr"
}

# `test` configures, builds and tests each of its three presets in turn,
# once set-up finds nothing missing; stand-ins for cmake and ctest note
# their first arguments, and cmake's configuring writes the feature lists.
# Shell code that puts stand-ins for cmake and ctest first on PATH: each
# notes its arguments in fake/calls, and cmake's configuring writes the
# feature lists.
fake_cmake='mkdir bin && for tool in cmake ctest; do
        printf '\''%s\n'\'' "#!/bin/sh" "echo $tool \"\$*\" >>\"\$FAKE_ROOT/calls\"" \
            '\''[ "$1" != --preset ] || { mkdir -p build/$2 && touch build/$2/checks-run.txt build/$2/checks-not-run.txt; }'\'' \
            >bin/$tool && chmod +x bin/$tool
    done && PATH=$PWD/bin:$PATH && '

@test "test runs its three presets in turn" {
    run --separate-stderr sourced_with_stand_ins \
        "$fake_cmake"'touch fake/lists && FAKE_UID=1000 && (main test) && sed "s/ --parallel [0-9]*/ --parallel N/" fake/calls'
    assert_success
    local expected='apt-get -s -q --no-install-recommends -P pkg.mixdiv.analysis,pkg.mixdiv.release build-dep ./' preset
    for preset in test dynamic asan; do
        expected+=$'\n'"cmake --preset $preset"$'\n'"cmake --build --preset $preset --parallel N"
        expected+=$'\n'"ctest --preset $preset --parallel N"
    done
    assert_equal "$output" "$expected"
}

# `bench` builds every program it measures: each one of the self-contained
# build among the targets it builds there, and the shared-library build
# whole.  The measuring script's stand-in notes what it is given.
@test "bench builds each program it measures" {
    run --separate-stderr sourced_with_stand_ins \
        "$fake_cmake"'mkdir bench && printf "%s\n" "#!/bin/sh" "echo measure \"\$*\" >>\"\$FAKE_ROOT/calls\"" >bench/measure.sh &&
         chmod +x bench/measure.sh && touch fake/lists && FAKE_UID=1000 && uname() { echo x86_64; } &&
         (main bench) && cat fake/calls'
    assert_success
    local measured targets program
    measured=$(grep '^measure ' <<<"$output")
    targets=" $(grep -- '^cmake --build --preset program .* --target ' <<<"$output" | sed 's/.* --target //') "
    assert_line 'cmake --preset program-shared'
    for program in ${measured#measure }; do
        case $program in
        build/program/*) [[ $targets == *" ${program##*/} "* ]] || fail "$program is not among the targets:$targets" ;;
        build/program-shared/*) assert_line --regexp '^cmake --build --preset program-shared --parallel [0-9]+$' ;;
        *) fail "measured a program of no build: $program" ;;
        esac
    done
    [ "$(wc -w <<<"$measured")" -eq 8 ] || fail "measured: $measured"
}

# As root, every command refuses a checkout that another user could change,
# as its owner, a write of the group's or others', or a link could let her:
# it runs nothing (no apt), writes nothing, and prints the README's block,
# naming the path.  Each case changes one path of a checkout that is
# otherwise root's alone, in a directory that is too.
@test "as root, every command refuses a checkout not root's alone" {
    [ "$(command id -u)" -eq 0 ] || skip "needs root, to give a file to another user"
    local how line
    for how in "chown 65534 clone" "chown 65534 clone/build.sh" "chown -h 65534 clone/.git/HEAD" \
        "chmod o+w clone/debian" "chgrp 65534 clone/src && chmod g+w clone/src" "ln -s /etc/shadow clone/src/link" \
        "rm -r clone/build && ln -s /tmp clone/build" "chown 65534 clone/build" "chmod o+w clone/build/logs" \
        "rm -r clone/build/logs && ln -s /tmp clone/build/logs" \
        "chmod o+w ." "chgrp 65534 . && chmod g+w ." "chown 65534 . && chmod 1777 ." "mv clone real && ln -s real clone && chmod o+w real"; do
        run --separate-stderr sourced_with_stand_ins \
            'mkdir -p clone/.git clone/debian clone/src clone/build/logs && echo ref >clone/.git/HEAD && cp "$SCRIPT" clone/ &&
             chmod -R go-w . && '"$how"' &&
             echo cmake >fake/missing && FAKE_UID=0 && touch stamp && status=0 &&
             for command in "setup run" run test; do (cd clone && main $command) && status=0 || status=$?; echo "$status"; done;
             cat fake/calls; find . -newer stamp ! -path ./fake ! -path ./fake/calls' 
        assert_success
        assert_output $'1\n1\n1'
        assert_stderr_has $'another\nuser can change this one, at\n'
        assert_stderr_has $'(COMMIT):\n'"$(root_procedure)"
        while IFS= read -r line; do
            [[ $line == "  /"* ]] || [ "${#line}" -le 80 ] || fail "over 80 columns: $line"
        done <<<"$stderr"
    done
}

# What is root's alone passes: a sticky directory of root's above it, a
# write of root's own group, above it too (as under umask 002), and what
# root's commands made deeper in build/, a file of another user's among
# them.
@test "as root, a checkout of root's alone is set up" {
    [ "$(command id -u)" -eq 0 ] || skip "needs root, to give a file to another user"
    run --separate-stderr sourced_with_stand_ins \
        'mkdir -p sticky/clone/build/logs/deeper sticky/clone/src && chmod -R go-w . && chmod 1777 sticky &&
         chgrp 0 . && chmod g+w . &&
         chgrp 0 sticky/clone/src && chmod g+w sticky/clone/src sticky/clone/build &&
         touch sticky/clone/build/logs/deeper/file && chown 65534 sticky/clone/build/logs/deeper/file && chmod o+w sticky/clone/build/logs/deeper &&
         ln -s /etc sticky/clone/build/logs/deeper/link && cp "$SCRIPT" sticky/clone/ &&
         touch fake/lists && echo cmake >fake/missing && FAKE_UID=0 && cd sticky/clone && main setup run && cat ../../fake/record'
    assert_success
    assert_output cmake
}

# A line appended to build.sh while it runs, as the clone's owner could
# append it while root's set-up goes on, does not run.
@test "a line appended to the script while it runs does not run" {
    # Nothing to install: a script run anew writes root's real record.
    run --separate-stderr sourced_with_stand_ins \
        'cp "$SCRIPT" build.sh && mkdir bin && printf "%s\n" "#!/bin/sh" "echo \"echo appended ran\" >>\"$PWD/build.sh\"" \
             "exec \"$stand_ins/apt-get\" \"\$@\"" >bin/apt-get && chmod +x bin/apt-get && PATH=$PWD/bin:$PATH &&
         touch fake/lists && FAKE_UID=0 && bash ./build.sh setup run && tail -n 1 build.sh'
    assert_success
    assert_output "echo appended ran"
}

# The user without sudo rights is told what to do before sudo's prompt.
@test "says what to do before sudo asks for a password" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 FAKE_SUDO=password && export FAKE_SUDO && set_up run'
    assert_stderr_has "sudo refused: nothing was installed"
    local advice=${stderr%%  ./build.sh setup run$'\n'*} prompt=${stderr%%\[sudo\] password*}
    [ "$advice" != "$stderr" ] || fail "no advice: $stderr"
    [ "${#advice}" -lt "${#prompt}" ] || fail "the advice comes after the prompt: $stderr"
}

# A failed step ends the command with status 1, whatever the shell's
# options, showing its log's last lines and where the whole log is.
@test "a failed step ends the command whatever the shell's options" {
    run --separate-stderr sourced \
        'set +e +o pipefail && step "doing it" doing sh -c "echo first; echo last; exit 3"; echo "went on: $?"'
    assert_failure 1
    refute_output --partial "went on"
    assert_stderr_has "build.sh: doing it ... failed ("
    assert_stderr_has $'\n    first\n    last\n'
    assert_stderr_has $'doing it: failed; its output is in build/logs/doing.log\n'
}

# build.sh run as itself, as a user runs it (a copy in the scratch
# directory, where it works, made a clone), over stand-ins for cmake,
# cpack and ctest that note their calls and make nothing but the names of
# the tarball and source archive, which configuring writes, each failing
# where "TOOL ARGS" matches the regular expression FAILS: the command ends
# at its first failure, with status 1 and what failed, and runs nothing
# after it.  itself_fails COMMAND FAILS CALLS SAID
itself_fails() {
    run --separate-stderr sourced_with_stand_ins \
        'mkdir bin && for tool in cmake cpack ctest; do
             printf "%s\n" "#!/bin/sh" "echo \"$tool \$*\" >>\"\$FAKE_ROOT/calls\"" \
                 "[ \"\$*\" != \"--preset tarball\" ] || { mkdir -p build/tarball && echo mixdiv.tar.gz >build/tarball/artifact &&
                   echo mixdiv-source >build/tarball/source-archive; }" \
                 "! echo \"$tool \$*\" | grep -Eq \"\$FAKE_FAILS\"" >bin/$tool && chmod +x bin/$tool
         done && PATH=$PWD/bin:$PATH && cp "$SCRIPT" build.sh && git init -q && touch fake/lists && FAKE_UID=1000 FAKE_FAILS=$2 &&
         status=0 && { ./build.sh "$1" || status=$?; } && echo "status $status" &&
         sed -e "/^apt-get /d" -e "s/ --parallel [0-9]*//" fake/calls' "$1" "$2"
    assert_output "$(printf 'status 1\n%s' "$3")"
    assert_stderr_has "$4"
}

@test "the script itself: package over tools that make nothing" {
    itself_fails package '^$' $'cmake --preset tarball\ncmake --build --preset tarball\ncpack --preset tarball' \
        "mv: cannot stat 'build/tarball/packages/mixdiv.tar.gz': No such file or directory"
}

@test "the script itself: a failed build step" {
    itself_fails run '^cmake --build' $'cmake --preset program\ncmake --build --preset program' \
        $'build.sh: building build/program: failed; its output is in\n  build/logs/build-program.log\n'
}

@test "the script itself: a failed test step" {
    itself_fails test '^ctest' $'cmake --preset test\ncmake --build --preset test\nctest --preset test' \
        "build.sh: testing build/test: failed; its output is in build/logs/test-test.log"
}

# A step that succeeds says so with its time, and keeps all its output,
# both streams, in its log, whole once the step has ended: long enough
# output that the log's reader is still at it when the command ends; with
# --verbose, a screen that takes a second to read, more than its pipe
# holds, so that the copy, which writes the log after the screen, lags.
@test "a step keeps its output in its log" {
    local verbose
    for verbose in "" 1; do
        run --separate-stderr sourced \
            'verbose=$1 && exec 2> >(sleep 1 && exec cat >&2) && step "doing it" doing sh -c "echo err >&2; seq 20000" &&
             echo ok && head -n 1 build/logs/doing.log && tail -n 1 build/logs/doing.log' "$verbose"
        assert_output $'ok\nerr\n20000'
    done
    assert_stderr_has $'build.sh: doing it\nerr\n1\n'
    run --separate-stderr sourced 'step "doing it" doing true'
    assert_stderr_has ": doing it ... done ("
    # A function of the script's own, as lintian's step is.
    run --separate-stderr sourced 'said() { echo "$1"; } && step "saying it" saying said it && cat build/logs/saying.log'
    assert_output it
}

# The latest progress a step's tool reported, as its line shows it: make's,
# ninja's, ctest's and apt's status lines, whichever came last.
@test "shows the latest progress each tool reported" {
    local -a logs=(
        "" ""
        $'warning: x\n' ""
        $'[  5%] Building CXX object a.o\nwarning: x\n[ 45%] Linking\nmore\n' "45%"
        $'[3/12] Building CXX object a.o\n' "3/12"
        $'    Start  3: Name\n 12/80 Test  #3: Name ....   Passed    0.01 sec\n' "12/80"
        $'dlstatus:1:9.5421:Retrieving file 1 of 88\n' "downloading 9%"
        $'dlstatus:1:100.0000:Retrieving file 88 of 88\npmstatus:dpkg-exec:0.0000:Running dpkg\npmstatus:cmake:45.4545:Installing cmake (amd64)\nSetting up cmake\n' "45%"
    )
    local i
    for ((i = 0; i < ${#logs[@]}; i += 2)); do
        run sourced 'printf "%s" "$1" >log && progress_of log' "${logs[i]}"
        assert_output "${logs[i + 1]}"
    done
}

# On a terminal, the step's line shows the progress in its log as it goes,
# with the time so far, and ends as it began, then with how long it took;
# the command waits until the progress is on the screen.  A step that shows
# no progress still shows its time, drawn anew as it changes (the step waits
# for two draws with different times, however late they come).
@test "shows a step's progress on a terminal" {
    run --separate-stderr sourced "${screen_in_err}terminal=1 && "'step "doing it" doing sh -c '\''echo "[ 45%] Linking";
        until grep -q "45% [0-9]*:" err; do sleep 0.1; done'\'
    assert_success
    [[ $stderr == "build.sh: doing it ..."* ]] || fail "$stderr"
    local drawn=$'\r'"build.sh: doing it \.\.\. 45% [0-9]+:[0-9]{2}"$'\e\\[K(.*)$' after
    [[ $stderr =~ $drawn ]] || fail "the progress was not drawn: $stderr"
    after=${BASH_REMATCH[1]}
    [[ $after == *$'\r'"build.sh: doing it ..."$'\e'"[K done ("* ]] || fail "$stderr"
    run --separate-stderr sourced "${screen_in_err}terminal=1 && "'step "waiting" waiting sh -c '\''
        until [ "$(grep -o "waiting ... [0-9]*:[0-9]*" err | sort -u | wc -l)" -ge 2 ]; do sleep 0.1; done'\'
    assert_success
    [ "$(grep -o $'\r'"build.sh: waiting ... [0-9]*:[0-9][0-9]"$'\e\\[K' <<<"$stderr" | sort -u | wc -l)" -ge 2 ] ||
        fail "the time was not drawn anew: $stderr"
}

# However long its progress, a step's line keeps within 79 columns, the
# last left for the cursor.
@test "a step's line keeps within 80 columns" {
    run --separate-stderr sourced "${screen_in_err}terminal=1 && "'step "a step with a long name, as long as fifty columns" \
        long sh -c '\''echo "dlstatus:1:100.0000:Retrieving"; until grep -q "columns ... downl" err; do sleep 0.1; done'\'
    assert_success
    local line
    while IFS= read -r line; do
        line=${line//$'\e'[K/}
        [ "${#line}" -le 79 ] || fail "${#line} columns: $line"
    done < <(tr '\r' '\n' <<<"$stderr")
    assert_stderr_has "columns ... downl"
}

# What build.sh says keeps within 80 columns however long what it names: a
# path goes on a line of its own where the line would pass them (the
# steps' own lines, drawn on a terminal, are checked above).  A row: shell
# code that makes it speak, given a long directory name as $1, then what
# it says.
@test "build.sh's messages keep within 80 columns" {
    local long row line
    long=$(printf 'a-directory-of-a-long-name/%.0s' 1 2 3)
    local -a rows=(
        'step "doing it" doing false' $'build.sh: doing it: failed; its output is in build/logs/doing.log\n'
        'logs=$PWD/$1 && step "doing it" doing false' $'build.sh: doing it: failed; its output is in\n  /'
        'logs=$PWD/$1 && verbose=1 && step "doing it" doing false' $'build.sh: doing it: failed; its output is in\n  /'
        'logs=$PWD/$1 && step "testing build/x" test-x sh -c "cat \"\$1\"; exit 8" sh "$FIXTURES/ctest-failed.txt"'
        $'Errors while running CTest\nbuild.sh: testing build/x: failed; its output is in\n  /'
        'mkdir -p build/tarball/packages && echo a >build/tarball/artifact && touch build/tarball/packages/a &&
         build_preset() { :; } && step() { :; } && GIT_CEILING_DIRECTORIES=$PWD/.. package'
        $'which holds\nthe files git tracks, and git says:\n  fatal: not a git repository'
    )
    for ((row = 0; row < ${#rows[@]}; row += 2)); do
        run --separate-stderr sourced "${rows[row]}" "$long"
        assert_failure
        assert_stderr_has "${rows[row + 1]}"
        # A path on a line of its own is as long as it is.
        while IFS= read -r line; do
            [[ $line == "  /"* ]] || [ "${#line}" -le 80 ] || fail "${#line} columns: $line"
        done <<<"$stderr"
    done
}

# ctest's own account of a real run: after it passed, its totals and the
# tests that did not run; after it failed, the failed tests with their
# output too, and none that passed.
@test "shows ctest's own account of a run" {
    run sourced 'ctest_summary "$1"' "$fixtures/ctest-failed.txt"
    assert_output "$(printf '%s\n' "67% tests passed, 1 tests failed out of 3" "Total Test time (real) =   0.01 sec" \
        "The following tests did not run:" $'\t  3 - Skipped (Skipped)' "The following tests FAILED:" \
        $'\t  2 - Fails (Failed)' "Errors while running CTest")"
    run sourced 'ctest_failures "$1"' "$fixtures/ctest-failed.txt"
    [[ $output == "2/3 Test #2: Fails ...."* ]] || fail "$output"
    assert_output --partial $'***Failed    0.00 sec\nExpected equality of these values:\n  Which is: "a"\n'
    assert_output --partial "67% tests passed, 1 tests failed out of 3"
    refute_output --partial Passes
    refute_output --partial "Start "
}

# Of three builds' FeatureSummary lists: a check that one build ran is not
# listed; one that no build ran is, once, with the first build's reason.
@test "names each check that applied to no build once" {
    run sourced 'not_applied "$1/test" "$1/dynamic" "$1/asan"' "$fixtures/checks"
    assert_output "$(printf '%s\n' " * lintian, lintian was not found (Debian: lintian)" \
        " * manual, groff or man was not found (Debian: groff-base, man-db)")"
}

# What lintian says of the upload, and whether the upload passes: only the
# tags that stand (debian/lintian-standing-tags, the clone's own), each
# without the line it points at, let it through.
# lint_upload_of TAGS LINTIANS_STATUS STATUS [NAMED] [LIST]: the stand-in
# lintian prints TAGS and ends with LINTIANS_STATUS; lint_upload, with LIST
# as the list of standing tags, ends with STATUS and, where it fails on
# tags, names NAMED.
lint_upload_of() {
    run --separate-stderr sourced_with_stand_ins \
        'mkdir debian && { [ -z "$3" ] || cp "$3" debian/lintian-standing-tags; } &&
         printf "%s" "$1" >fake/lintian && echo "$2" >fake/lintian-status && lint_upload build/release/mixdiv.changes' \
        "$1" "$2" "${5-$standing_list}"
    if [ "$3" -eq 0 ]; then assert_success; else assert_failure "$3"; fi
    # Its output without the last line end.
    assert_output --partial "${1%$'\n'}"
    assert_output --partial "${4%$'\n'}"
}

standing_list=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)/debian/lintian-standing-tags
# The standing tags, as lintian prints them: each pointing at a line.
standing=$(sed -e '/^#/d' -e '/^$/d' -e 's/$/ [debian\/control:3]/' "$standing_list")$'\n'

@test "lintian: no tag" {
    lint_upload_of "" 0 0
}

@test "lintian: the tags that stand" {
    [ "$standing" != $'\n' ]
    lint_upload_of $'running with root privileges is not recommended!\n'"${standing}N: 0 hints overridden"$'\n' 2 0
}

@test "lintian: another tag" {
    local tag='W: mixdiv source: missing-license-paragraph-in-dep5-copyright bsd-3-clause'
    lint_upload_of "$standing$tag [debian/copyright:8]"$'\n' 2 1 $'stand:\n'"$tag"$'\n'
}

@test "lintian: the standing tags in another version" {
    local tags=$'W: mixdiv source: newer-standards-version 4.9.9 (current is 4.7.2)\nP: mixdiv source: package-uses-old-debhelper-compat-version 12\n'
    lint_upload_of "$tags" 2 1 $'stand:\n'"$tags"
}

# With no list of the tags that stand, lint_upload fails, with sed's
# status; with an empty one, no tag stands.
@test "lintian: no list of standing tags" {
    lint_upload_of "" 0 2 "" ""
}

@test "lintian: an empty list of standing tags" {
    local tag='P: mixdiv source: redundant-priority-optional-field'
    lint_upload_of "$tag [debian/control:3]"$'\n' 2 1 $'stand:\n'"$tag"$'\n' /dev/null
}

@test "lintian: lintian failing" {
    lint_upload_of "" 1 1
}

# On a terminal (script(1) makes one), COMMAND in the terminal's
# foreground, or in the background of a shell with job control: the echo
# state (stty's "echo" or "-echo") each step saw, the program's, and the
# terminal's after the command.  on_a_terminal COMMAND JOB CMAKES_STATUS, then what was seen.
on_a_terminal() {
    run sourced_with_stand_ins 'touch fake/lists; FAKE_UID=1000; cmake_status='"$3"'; cat >inner <<"INNER"
state() { stty -a </dev/tty | grep -oE "(^| )-?echo( |$)" | tr -d " " >>states; }
cmake() {
    state
    mkdir -p build/program
    printf "%s\n" "#!/bin/sh" ". ./states.sh" state >build/program/mixdiv
    chmod +x build/program/mixdiv
    return "$cmake_status"
}
declare -f state >states.sh
source "$SCRIPT"
set +e -m
(main '"$1"') '"$2"'
wait
state
INNER
         script -qec "bash inner" /dev/null >/dev/null </dev/null; cat states'
    assert_success
    assert_output "$4"
}

@test "on a terminal, typing is not echoed while the command runs, and is again after" {
    on_a_terminal run "" 0 $'-echo\n-echo\necho\necho'
}

@test "on a terminal, typing is echoed again after a failed step" {
    on_a_terminal run "" 1 $'-echo\necho'
}

@test "on a terminal, typing is echoed again after set-up" {
    on_a_terminal "setup run" "" 0 echo
}

@test "in the background, the command leaves the terminal alone" {
    on_a_terminal run "&" 0 $'echo\necho\necho\necho'
}

# Interrupted during set-up's install, the command says at once what apt
# is doing (the stand-in goes on only once it has), waits for it, says how
# many packages apt installed, all noted (the record's entry of a package
# since removed goes), and ends with status 130.  The interruption is a
# Ctrl-C (INT to the process group) or a TERM to the script alone, which
# apt does not see; a second one of either while it waits changes nothing:
# the answer is not run again, nor its wait line drawn twice.
# interrupted_install AT SIGNAL SECOND DOING, then the packages noted and
# the end of standard error.
interrupted_install() {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists; printf "cmake\nlibf2c2-dev\n" >fake/missing; FAKE_UID=0; echo gone >fake/record;
         FAKE_INTERRUPT_AT=$1 FAKE_INTERRUPT_BY=$2 FAKE_SECOND_INTERRUPT=$3 FAKE_INTERRUPT=$PWD/err record_file=fake/record;
         exec 3>&2 2>err; trap '\''cat fake/record 2>/dev/null || :; cat err >&3; rm -rf "$sandbox"'\'' EXIT;
         trap interrupted INT TERM; set_up run; echo "went on: $?"' "$1" "$2" "$3"
    assert_failure 130
    assert_output "$5"
    # Whole: an interruption answered twice would say it twice.
    assert_equal "$stderr" "build.sh: installing 2 packages (debian/control) ..."$'\nbuild.sh: '"$4"$' ... done\n'"$6"$'\nbuild.sh: interrupted'
}

@test "an install interrupted, apt going on: answered at once, noted whole" {
    local signal
    for signal in INT TERM; do
        interrupted_install "" "$signal" "" "apt is finishing the install it began" $'cmake\nlibf2c2-dev' \
            "build.sh: 2 of 2 packages installed, noted in"$'\n'"  fake/record"
    done
}

@test "an install interrupted, apt going on: a second interruption changes nothing" {
    local signals
    for signals in "INT INT" "INT TERM" "TERM INT" "TERM TERM"; do
        # shellcheck disable=SC2086 # the two signals
        interrupted_install "" ${signals} "apt is finishing the install it began" $'cmake\nlibf2c2-dev' \
            "build.sh: 2 of 2 packages installed, noted in"$'\n'"  fake/record"
    done
}

@test "an install interrupted, dpkg dying: the half package noted, its finish left to set-up" {
    interrupted_install unpack INT "" "apt is finishing the install it began" cmake \
        "build.sh: 1 of 2 packages installed, noted in"$'\n'"  fake/record"$'\n'"build.sh: dpkg left the install unfinished; set-up finishes it when next run"
}

@test "an install interrupted in its download: nothing installed" {
    interrupted_install download INT "" "apt is stopping its download" "" "build.sh: nothing was installed"
}

# With --verbose, the copy of apt's output outlives the Ctrl-C that apt
# outlives: what apt says to its end is on the screen, and in the log,
# before the command ends.
@test "an install interrupted under --verbose: apt's output shown to its end" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists; printf "cmake\nlibf2c2-dev\n" >fake/missing; FAKE_UID=0 verbose=1;
         FAKE_INTERRUPT=$PWD/err; exec 3>&2 2>err;
         trap '\''cat err >&3; tail -n 1 build/logs/install.log; rm -rf "$sandbox"'\'' EXIT;
         trap interrupted INT; set_up run'
    assert_failure 130
    assert_output "Setting up libf2c2-dev"
    # The copy runs beside the command's own lines: what apt said before the
    # interruption may come after them, what it said after cannot.  Nor has
    # the copy always put apt's latest line in the log when the Ctrl-C comes,
    # so that build.sh may take the install for a download.
    [[ $stderr == *$'\nbuild.sh: apt is '*$'\n'*$'Setting up libf2c2-dev\n'*"build.sh: 2 of 2 "*$'\nbuild.sh: interrupted' ]] ||
        fail "$stderr"
}

# On a terminal, the wait shows apt's progress, drawn each second.
@test "an interrupted install shows apt's progress while it waits" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists; echo cmake >fake/missing; FAKE_UID=0 terminal=1;
         FAKE_INTERRUPT=$PWD/err FAKE_UNTIL="finishing the install it began [.][.][.] 50% [0-9]"; exec 3>&2 2>err;
         trap '\''cat err >&3; rm -rf "$sandbox"'\'' EXIT; trap interrupted INT; set_up run'
    assert_failure 130
    [[ $stderr == *$'\rbuild.sh: apt is finishing the install it began ... 50% 0:0'[0-9]$'\e[K'* ]] ||
        fail "$stderr"
}

# Interrupted during a build on a terminal, the command ends with one line
# of its own after the step's, and draws nothing after it.
@test "an interrupted step ends the screen with one line" {
    run --separate-stderr sourced "${screen_in_err}terminal=1 && trap interrupted INT && "'step "building it" build sh -c '\''
        echo "[ 45%] Linking"; until grep -q "45% [0-9]*:" err; do sleep 0.1; done; kill -INT 0; sleep 1; echo "[ 90%]"'\'
    assert_failure 130
    [[ $stderr == *$'\r'"build.sh: building it ... 45% "+([0-9]):[0-9][0-9]$'\e'$'[K\nbuild.sh: interrupted' ]] ||
        fail "$stderr"
}

# A TERM sent to the script alone, not to its process group, ends the
# step's command too.  The command holds the test's standard output open,
# so the run ends only once the command has.
@test "a TERM to the script alone ends the step's command" {
    run --separate-stderr sourced \
        'exec 4>&1 && trap interrupted INT TERM && step "building it" build sh -c "kill -TERM \$PPID; exec sleep 600"'
    assert_failure 130
    [[ $stderr == *"build.sh: interrupted" ]] || fail "$stderr"
}

# The steps draw on standard error: main looks for the terminal there, so
# a program's line sent to a file still shows progress on the screen, and
# the screen sent to a log gets no drawing.  What each step saw, with
# standard output and then standard error away from the terminal.
@test "main looks for the terminal on standard error" {
    run sourced_with_stand_ins 'touch fake/lists; FAKE_UID=1000; cat >inner <<"INNER"
cmake() {
    echo "terminal=$terminal" >>seen
    mkdir -p build/program && printf "#!/bin/sh\n" >build/program/mixdiv && chmod +x build/program/mixdiv
}
source "$SCRIPT"
(main run) >/dev/null
(main run) 2>/dev/null
INNER
         script -qec "bash inner" /dev/null >/dev/null </dev/null; cat seen'
    assert_success
    assert_output $'terminal=1\nterminal=1\nterminal=\nterminal='
}

# A failed test step shows ctest's account: the failed tests with their
# output and the summary, not the tests that passed; last, on a screen
# whose top the output has scrolled off, the tests that failed and where
# the whole output is.
@test "a failed test step shows ctest's account" {
    run --separate-stderr sourced 'step "testing build/x" test-x sh -c "cat \"\$1\"; exit 8" sh "$1"' "$fixtures/ctest-failed.txt"
    assert_failure 1
    assert_stderr_has $'Expected equality of these values:\n'
    [[ $stderr == *$'\nThe following tests FAILED:\n\t  2 - Fails (Failed)\nErrors while running CTest\nbuild.sh: testing build/x: failed; its output is in build/logs/test-x.log' ]] ||
        fail "$stderr"
    [[ $stderr != *"Passes"* ]] || fail "a test that passed is shown: $stderr"
}

# The usage's hint works as printed, from where the script was started,
# however it was started.
@test "usage: the hint runs as printed" {
    local top hint how
    top=$(cd "$here/../.." && pwd)
    for how in "./build.sh" "bash build.sh" "$top/build.sh" "../${top##*/}/build.sh"; do
        run --separate-stderr bash -c 'cd "$1" && $2 frobnicate' sh "$top" "$how"
        assert_failure 2
        hint=${stderr##*$'\n'}
        [[ $hint == "'"*" --help' says more." ]] || fail "no hint: $stderr"
        hint=${hint#\'} hint=${hint%\' says more.}
        run bash -c 'cd "$1" && eval "$2"' sh "$top" "$hint"
        assert_success
        assert_output --partial "usage: build.sh [--verbose] COMMAND"
    done
}

# --help and -h say what each command does and where the logs are, in 80
# columns, with status 0; a command it does not know is a usage error.
@test "help says what each command does in 80 columns" {
    local flag part line
    for flag in --help -h; do
        run "$script" "$flag"
        assert_success
        for part in $'\n  run ' $'\n  test ' $'\n  bench ' $'\n  package ' $'\n  setup COMMAND\n' build/logs/ \
            /var/lib/mixdiv-setup/installed-packages; do
            assert_output --partial "$part"
        done
        # The removal, as the README gives it.
        assert_output --partial "$(sed -n '/^sudo bash \/var\/lib\/mixdiv-setup\/remove$/,/^```/{/^```/d;s/^/  /;p}' \
            "$here/../../README.md")"
        for line in "${lines[@]}"; do
            [ "${#line}" -le 80 ] || fail "over 80 columns: $line"
        done
    done
}

# A usage error names what was wrong, then the usage, in 80 columns, with
# status 2: usage_error_says SAID ARGUMENTS...
usage_error_says() {
    local said=$1 line
    shift
    run --separate-stderr "$script" "$@"
    assert_failure 2
    assert_stderr_has "$said"
    assert_stderr_has $'\nusage: build.sh [--verbose] run|test|bench|package|setup COMMAND\n'
    while IFS= read -r line; do
        [ "${#line}" -le 80 ] || fail "over 80 columns: $line"
    done <<<"$stderr"
}

@test "usage: no command" {
    usage_error_says "build.sh: no command given"
}

@test "usage: a word that is not a command" {
    usage_error_says "build.sh: not a command: frobnicate" frobnicate
}

@test "usage: setup without its command" {
    usage_error_says "build.sh: setup needs the command to set up for: run, test, bench or package" setup
}

@test "usage: setup with a word that is not a command" {
    usage_error_says "build.sh: setup: not a command to set up for: all" setup all
}

# The cases' own harness: a shell whose runner ignored Ctrl-C's signals (a
# script's background job) still traps them, and a case that hangs ends at
# its time limit, saying so, with everything it started.
@test "harness: Ctrl-C's signals trapped whatever the runner ignored" {
    trap '' INT QUIT HUP
    run sourced 'trap "echo caught" INT QUIT HUP && kill -INT $$ && kill -QUIT $$ && kill -HUP $$ && echo went on'
    trap - INT QUIT HUP
    assert_output $'caught\ncaught\ncaught\nwent on'
}

@test "harness: a case over its time limit is killed, saying so" {
    sourced_limit=1 run --separate-stderr sourced 'sleep 600 & sleep 600'
    assert_failure 137
    assert_stderr_has "the case ran over its limit of 1 s: its session was killed"
}

# A case's helpers end with it: the watch is gone once the case has (it
# works in the case's scratch directory, under TMPDIR), and a process the
# case leaves behind fails it, named.
@test "harness: nothing a case starts outlives it" {
    local tmp
    tmp=$(mktemp -d)
    TMPDIR=$tmp run sourced 'echo ran'
    assert_output ran
    # Processes not the runner's own are not its to read.
    run --separate-stderr find /proc -mindepth 2 -maxdepth 2 -name cwd -lname "$tmp/*"
    assert_output ""
    run --separate-stderr sourced 'sleep 600 </dev/null >/dev/null 2>&1 & echo ran'
    assert_failure 1
    assert_output ran
    assert_stderr_has $'the case left processes behind, now killed:\n'
    assert_stderr_has $' sleep 600\n'
}

# The stand-ins are code under test too.  Each fails loudly, with status
# 99, on an option or argument that build.sh does not give: one that took
# any would hide an option dropped or changed.  A row: the command, then
# what it says.
@test "stand-ins: each fails on what build.sh does not give" {
    local -a calls=(
        "apt-get -s -q --no-install-recommends -P nocheck build-dep ./ cmake" "unexpected: build-dep ./ cmake"
        "apt-get -y -q install cmake" "unexpected: install"
        "apt-get -y -q -o APT::Get::Fix-Broken=1 build-dep ./" "unexpected: -o APT::Get::Fix-Broken=1"
        "apt-get -y -P cross build-dep ./" "unexpected: -P cross"
        "apt-get -q" "unexpected: no command"
        "dpkg --configure cmake" "unexpected: dpkg --configure cmake"
        "dpkg-query -W" "unexpected: dpkg-query -W"
        "id -un" "unexpected: id -un"
        "sudo -u nobody true" "unexpected: sudo -u nobody true"
        "sudo -v true" "unexpected: sudo -v true"
        "sudo -n" "unexpected: sudo -n"
        "lintian --no-tag-display-limit a.changes" "unexpected: --no-tag-display-limit"
        "lintian a.dsc" "unexpected: a.dsc"
        "analyser --help" "unexpected: --help"
    )
    local row
    for ((row = 0; row < ${#calls[@]}; row += 2)); do
        run --separate-stderr sourced_with_stand_ins 'touch fake/lists && FAKE_SUDO=nopasswd $1' "${calls[row]}"
        assert_failure 99
        assert_stderr_has "${calls[row + 1]}"
    done
}

# apt-get's interruptions go where a real one's would: a Ctrl-C to its
# process group (the terminal's foreground), which its caller, a shell of
# that group, gets; a TERM to its parent alone; a second one after the
# first.  The caller notes each signal it gets in the file the stand-in
# waits on.  A row: the first and second signals, then what the caller got.
@test "stand-ins: apt-get's interruptions reach its group or its parent" {
    local -a rows=("INT" "" "INT 1" "INT" INT $'INT 1\nINT 2' "TERM" "" "TERM 1" "TERM" TERM $'TERM 1\nTERM 2'
        "INT" TERM $'INT 1\nTERM 2')
    local row
    for ((row = 0; row < ${#rows[@]}; row += 3)); do
        sourced_limit=30 run --separate-stderr sourced_with_stand_ins \
            'touch fake/lists err && echo cmake >fake/missing && n=0 &&
             trap '\''n=$((n + 1)) && echo "INT $n" >>err'\'' INT && trap '\''n=$((n + 1)) && echo "TERM $n" >>err'\'' TERM &&
             { FAKE_INTERRUPT=$PWD/err FAKE_UNTIL=" 1" FAKE_INTERRUPT_BY=$1 FAKE_SECOND_INTERRUPT=$2 \
                 apt-get -y -q -o APT::Status-Fd=1 build-dep ./ >out & } && apt=$! &&
             until wait "$apt"; [ $? -le 128 ]; do :; done && cat err && grep -c "^pmstatus:" out' \
            "${rows[row]}" "${rows[row + 1]}"
        assert_output "${rows[row + 2]}"$'\n1'
    done
}
