#!/usr/bin/env bats
# CI's fresh-machine check's own logic, sourced and run in a scratch
# directory with stand-ins for the root: its step's guard against a test
# that did not run, its guard against a check that did not apply, its
# comparison of the packages after the removal, its check of the line, the
# namespaces a command in a root runs in, the root's removal however a
# release's check ends, the table of releases and the roots CI checks,
# and the skips CI collects.

# The code under test is in single quotes, for the shell that runs it;
# sourced.bash reads name and sets here.  bats runs each case in a process
# of its own, where run sets the stderr that its helpers read: Debian
# testing's shellcheck takes that for a change lost in a subshell.
# shellcheck disable=SC2016,SC2030,SC2031,SC2034,SC2154
bats_require_minimum_version 1.5.0

setup() {
    name=fresh-machine
    load sourced
    top=$(cd "$here/../.." && pwd)
    script=$top/.ci/fresh-machine
}

# The shell code $1 run after sourcing .ci/fresh-machine, with its scratch
# directory and step log in the sandbox.
fresh() {
    local code=$1
    shift
    sourced "scratch=\$PWD && log=\$PWD/step.log && $code" "$@"
}

# A step passes on its command's success, showing a suite's closing line,
# and fails on its failure with its output's last lines; and it fails on
# a real ctest run's account of a test that did not run, though ctest
# succeeded.
@test "a step fails on a failure and on a test that did not run" {
    run --separate-stderr fresh 'run_step "a step" sh -c "echo \"100% tests passed, 0 tests failed out of 3\""'
    assert_success
    assert_stderr_has " ok ("
    assert_stderr_has $'\n    100% tests passed, 0 tests failed out of 3\n'

    run --separate-stderr fresh 'run_step "a step" sh -c "echo its last words; exit 3"; echo went on'
    assert_failure 1
    assert_stderr_has " FAILED ("
    assert_stderr_has $'    its last words\n'
    refute_output --partial "went on"

    # The passing part of the fixture: ctest's own words on a skipped test.
    run --separate-stderr fresh 'run_step "a step" sh -c "grep -v -e FAILED -e \"Fails (Failed)\" \"\$1\"" sh "$1"' \
        "$fixtures/ctest-failed.txt"
    assert_failure 1
    assert_stderr_has "tests did not run, which every build here runs"
}

# A step whose function fails at a command before its end fails, as
# errexit holds inside it: the steps' functions rely on it.
@test "a step's function stops at its first failure" {
    run --separate-stderr fresh 'went_on() { false; echo went on; } && run_step "a step" went_on'
    assert_failure 1
    refute_output --partial "went on"
    [[ $stderr != *"went on"* ]] || fail "$stderr"
}

# `./build.sh test` fails the check when build.sh names a check that
# applied to none of the builds, in build.sh's own words.
@test "fails where a check applied to no build" {
    run --separate-stderr fresh 'as() { :; } && tests_applied newcomer'
    assert_success
    run --separate-stderr fresh 'build_sh=$1 checks=$2 && as() {
            bash -c '\''source "$1" && report_not_applied "$2/test" "$2/dynamic" "$2/asan"'\'' bash "$build_sh" "$checks"
        } && tests_applied newcomer' \
        "$top/build.sh" "$fixtures/checks"
    assert_failure
    assert_stderr_has "a check did not apply"
}

# After the README's removal, the root must have exactly the packages it
# had before set-up, and no record: removal_leaves PACKAGES STATUS [SHELL
# CODE that leaves the root further].
removal_leaves() {
    run --separate-stderr fresh 'printf "apt\ngit\n" >packages-before && as() { :; } && root=$PWD/root &&
        mkdir -p root/etc/apt/apt.conf.d && '"${3:-:}"' &&
        after=$1 && packages_of_root() { printf "%s" "$after"; } && setup_removed newcomer' "$1"
    if [ "$2" -eq 0 ]; then assert_success; else assert_failure; fi
}

@test "removal: the record left" {
    removal_leaves $'apt\ngit\n' 1 'mkdir -p root/var/lib/mixdiv-setup'
}

@test "removal: the root as before" {
    removal_leaves $'apt\ngit\n' 0
}

@test "removal: one package left" {
    removal_leaves $'apt\ncmake\ngit\n' 1
}

@test "removal: one package gone" {
    removal_leaves $'apt\n' 1
}

# What the removal is compared by: a package left with its configuration
# files, or unpacked, is there still.
@test "removal: the root's packages, those not wholly removed among them" {
    run sourced_with_stand_ins 'printf "apt\ngit\n" >fake/installed && echo cmake >fake/config-files &&
        echo libf2c2 >fake/audit && in_root() { "$@"; } && packages_of_root'
    assert_success
    assert_output $'apt\ncmake config-files\ngit\nlibf2c2 unpacked'
}

# A command entered in a root runs as PID 1 of namespaces of its own: a
# daemon it leaves running and what it mounted end with it, its status is
# its own, and a user namespace can be made in it, as in no chroot.  For
# real, with a bind mount of this machine's own root as the root, in a
# mount namespace of the test's own (in a user namespace, where the test
# is not root), under a plain user's login PATH, which has no sbin;
# skipped where no namespace can be made, as in a chroot.
@test "a command in a root: nothing it starts or mounts outlives it" {
    local enter=(unshare --mount)
    [ "$(id -u)" -eq 0 ] || enter=(unshare --user --map-root-user --mount)
    "${enter[@]}" true 2>/dev/null || skip "no namespace can be made here"
    PATH=$PATH:/usr/sbin:/sbin command -v pivot_root >/dev/null || skip "pivot_root is missing (Debian: util-linux-extra)"
    run --separate-stderr fresh 'PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games &&
        "$@" bash -c '\''source "$SCRIPT" && mkdir root && mount --rbind / root && root=$PWD/root && daemon=1000.$$ &&
        findmnt -rn -o TARGET,SOURCE,FSTYPE >before && status=0 && pts=$(stat -c %d /dev/pts) &&
        in_root sh -c "read -r proc _ </proc/self/stat && echo pid \$\$, in its /proc \$proc
            [ \$(stat -c %d /dev/pts) != $pts ] && [ \$(stat -c %d:%i /dev/ptmx) = \$(stat -c %d:%i /dev/pts/ptmx) ] &&
                echo a devpts of its own
            unshare --user --map-root-user true && echo a user namespace in it
            setsid sleep $daemon </dev/null >/dev/null 2>&1 & kill -0 \$! && echo started; exit 3" || status=$?
        echo "status $status"
        findmnt -rn -o TARGET,SOURCE,FSTYPE | diff before - >&2 || echo "a mount outlived it"
        if pids=$(pgrep -x -f "sleep $daemon"); then echo "the daemon outlived it"; kill $pids; fi'\''' \
        "${enter[@]}"
    assert_success
    assert_output $'pid 1, in its /proc 1\na devpts of its own\na user namespace in it\nstarted\nstatus 3'
}

# The root goes, however the release's check ends, and once: an
# interruption ends the check, waits for it and removes the root, and
# neither a second one, as the check ends, nor a third, as the root is
# removed, runs it again or stops the removal.  check_release_ends STEPS
# STATUS KILLS: the release's steps are the shell code STEPS, run as a
# stand-in unshare runs them, without namespaces, in the session setsid
# gives them; the check ends with STATUS, having sent KILLS signals.  As
# the root's removal starts, TERM reaches check_release, whose shell is
# $me in the steps.
check_release_ends() {
    run --separate-stderr fresh 'mkdir bin && cat >bin/unshare <<"EOF" && chmod +x bin/unshare &&
#!/bin/sh
# As unshare --fork does: it waits for its child, which gets what its group
# gets, ignoring TERM itself, and exits with its status.
while [ "${1#--}" != "$1" ]; do shift; done
trap : TERM
"$@" &
child=$!
until wait "$child"; do
    status=$?
    kill -0 "$child" 2>/dev/null || exit "$status"
done
EOF
        PATH=$PWD/bin:$PATH && work=$PWD && touch kills removals && steps=$1 &&
        kill() { echo "$*" >>"$work/kills"; builtin kill "$@"; } &&
        rm() {
            if builtin kill -0 -- "-$checking" 2>/dev/null; then echo "as the check still ran" >>"$work/removals"; fi
            echo "$*" >>"$work/removals"
            builtin kill -TERM "$me"
            command rm "$@"
        } &&
        eval "run_release_steps() { mkdir \"\$root\" && touch \"\$root/file\" && $steps; }" &&
        set +e && (me=$BASHPID && check_release trixie trixie root); status=$?; set -e && unset -f rm kill
        echo "status $status, signals sent: $(wc -l <kills), removals: $(sed "s|$work/||" removals)"
        [ ! -e trixie ] || echo "the root is left"' "$1"
    assert_success
    assert_output "status $2, signals sent: $3, removals: -rf --one-file-system trixie"
}

@test "the root's removal: after the check's failure" {
    check_release_ends 'return 3' 3 0
}

@test "the root's removal: after the check passed" {
    check_release_ends 'true' 0 0
}

@test "the root's removal: an interruption, a second and a third" {
    check_release_ends 'trap "builtin kill -TERM \$me; sleep 1 & wait; exit 1" TERM; builtin kill -TERM "$me"; sleep 30 & wait' 1 1
}

# `./build.sh run` passes only where standard output is exactly the line.
@test "checks the line byte for byte" {
    local line out
    # The line, its last line end kept.
    line=$(cat "$fixtures/line" && echo .) && line=${line%.}
    run fresh 'out=$1 && as() { printf "%s" "$out"; } && prints_the_line newcomer' "$line"
    assert_success
    for out in "" $'13.50\n' "      13.50" "$line$line" $'      13.500\n' $'build.sh: done\n'"$line"; do
        run fresh 'out=$1 && as() { printf "%s" "$out"; } && prints_the_line newcomer' "$out"
        assert_failure
    done
}

# CI's autopkgtest passes only where each test debian/tests/control names
# passed, as autopkgtest's summary says: autopkgtest_says SUMMARY STATUS.
autopkgtest_says() {
    run --separate-stderr fresh 'printf "%s" "$1" >summary && all_autopkgtests_passed summary' "$1"
    if [ "$2" -eq 0 ]; then assert_success; else assert_failure; fi
}

@test "autopkgtest: both tests passed" {
    autopkgtest_says $'installed            PASS\nbehaviour            PASS\n' 0
}

@test "autopkgtest: one of the two run" {
    autopkgtest_says $'installed            PASS\n' 1
}

@test "autopkgtest: one skipped" {
    autopkgtest_says $'installed            PASS\nbehaviour            SKIP a restriction\n' 1
}

@test "autopkgtest: one failed" {
    autopkgtest_says $'installed            FAIL non-zero exit status 1\nbehaviour            PASS\n' 1
}

# The whole check passes only where every release passed, the one checked
# in the background too, and leaves no scratch directory behind:
# main_with_failing RELEASE... runs main on bookworm and trixie with the
# releases given failing, as a step does, by errexit: a release that goes
# on after its failure says so.
main_with_failing() {
    run --separate-stderr fresh 'PATH=$stand_ins:$PATH && FAKE_UID=0 && find_mirror() { echo mirror; } && install_here() { :; } &&
        mmdebstrap() { :; } && failing=" $* " && check_release() { [[ $failing != *" $1 "* ]]; echo "$1 went on" >&2; } &&
        mkdir tmp && TMPDIR=$PWD/tmp && set +e && (set -e && main bookworm trixie)
        status=$? && set -e && if [ -n "$(ls -A tmp)" ]; then echo "left behind: $(ls tmp)" >&2; fi && exit "$status"' "$@"
    [[ $stderr != *"left behind"* ]] || fail "$stderr"
    local release
    for release; do
        [[ $stderr != *"$release went on"* ]] || fail "$release went on after its failure: $stderr"
    done
}

@test "passes where both releases passed" {
    main_with_failing
    assert_success
    assert_stderr_has "fresh machines: trixie bookworm: passed"
}

@test "fails where the release checked in the background failed" {
    main_with_failing bookworm
    assert_failure
    [[ $stderr != *passed* ]] || fail "$stderr"
}

@test "fails where the release checked in the foreground failed" {
    main_with_failing trixie
    assert_failure
}

# The release checked in the background is stopped, and the scratch
# directory goes, though a second interruption reaches main as it stops
# that release: here as the one in the foreground failed, once the one in
# the background is ready for its stop (or a minute on, where it never
# starts).
@test "a second interruption, as main stops the release in the background" {
    run --separate-stderr fresh 'PATH=$stand_ins:$PATH && FAKE_UID=0 && find_mirror() { echo mirror; } && install_here() { :; } &&
        mmdebstrap() { :; } && mkfifo ready && check_release() {
            if [ "$1" = trixie ]; then exec 4<>"$sandbox/ready" && read -r -t 60 -u 4 _; return 1; fi
            trap "kill -INT \$me; sleep 1; echo \$1 stopped >\"\$sandbox/stopped\"; exit 1" TERM
            exec 3<>"$sandbox/ready" && echo >&3
            sleep 30 & wait
        } && mkdir tmp && TMPDIR=$PWD/tmp && set +e && (me=$BASHPID && set -e && main bookworm trixie)
        status=$? && set -e && if [ -n "$(ls -A tmp)" ]; then echo "left behind: $(ls tmp)" >&2; fi && cat stopped &&
        exit "$status"'
    assert_failure 1
    assert_output "bookworm stopped"
    [[ $stderr != *"left behind"* ]] || fail "$stderr"
}

# CI's entry point, as CI runs it, checks each root that the table of
# releases gives to CI, and says so: here with the checks recorded, not
# run.
@test "CI checks the roots the table gives it" {
    run --separate-stderr fresh 'mkdir .ci && cp "$1/.ci/run" .ci/ && cat >.ci/fresh-machine <<"EOF" && chmod +x .ci/fresh-machine &&
#!/usr/bin/env bash
source "$SCRIPT"
check_release() { echo "$*" >>"$CHECKED"; }
find_mirror() { echo mirror; }
install_here() { :; }
id() { echo 0; }
mmdebstrap() { :; }
main "$@"
EOF
        CHECKED=$PWD/checked .ci/run </dev/null && sort checked' "$top"
    assert_success
    assert_output - <<"EOF"
bookworm bookworm newcomer package run test plain root-run removal
bookworm bookworm.2 root bench
forky forky root bench
forky forky.2 newcomer locale package run test
trixie trixie root run package test autopkgtest cross
EOF
    assert_stderr_has "fresh machines: trixie bookworm forky: passed"
}

# The table gives CI each role the README's promises need: bench and
# package each the first command of a root of Debian 12 and of testing,
# run first on Debian 13, a suite as a user with sudo (where namespaces
# can be made, as pivot_root leaves them) on Debian 12 and testing, and
# each further step somewhere.
@test "the table: every role in CI" {
    run --separate-stderr fresh 'roots_to_check | tr -s " " | cut -d " " -f 2,5-'
    assert_success
    local roots=$output role
    for role in "bookworm [a-z]+ bench" "bookworm [a-z]+ package" "forky [a-z]+ bench" \
        "forky [a-z]+ (locale )?package" "trixie [a-z]+ run" "bookworm newcomer .*test" "forky newcomer .*test" \
        "trixie root .*test" "[a-z]+ [a-z]+ .*plain" "[a-z]+ [a-z]+ .*removal" "[a-z]+ [a-z]+ .*root-run" \
        "trixie root .*autopkgtest" "trixie root .*cross" "[a-z]+ newcomer .*locale"; do
        grep -Eq "^$role( |$)" <<<"$roots" || fail "no root in CI: $role"$'\n'"$roots"
    done
}

# A line the table cannot mean, a release it does not name and a step no
# root can take stop the check before a root is made.
@test "the table: a line, a release or a step it cannot mean" {
    run --separate-stderr fresh 'mkdir .ci && printf "bookworm 12 x newcomer run\n" >.ci/releases && top=$PWD &&
        roots_to_check'
    assert_failure
    assert_stderr_has "line 1: not RELEASE NAME LANE USER STEPS"
    run --separate-stderr fresh 'roots_to_check jessie'
    assert_failure
    assert_stderr_has "jessie: not a release it names"
    run --separate-stderr fresh 'run_step() { echo "$1"; } && run_release_steps bookworm bookworm root run tset; echo went on'
    assert_failure 2
    assert_stderr_has "bookworm: tset: no such step"
    refute_output --partial "went on"
}

# The README's Quick start names exactly the releases of the table.
@test "the README names the table's releases" {
    local named table
    named=$(sed -n '/^## Quick start/,/^## What/p' "$top/README.md" | tr '\n' ' ' | grep -o '^.*, as a user with sudo' |
        grep -Eo 'Debian [0-9]+ \([a-z]+\)|testing|unstable' | sort)
    table=$(awk '!/^#/ && NF && !seen[$1]++ { print ($2 ~ /^[0-9]+$/ ? "Debian " $2 " (" $1 ")" : $2) }' \
        "$top/.ci/releases" | sort)
    [ -n "$named" ] || fail "the README's Quick start names no release"
    [ "$named" = "$table" ] || fail "the README names: $named"$'\n'"the table: $table"
}

# What each test did, from ctest's logs: GoogleTest's and bats's skips;
# and a test skipped in every build that ran it, but for those HACKING
# lists.
@test "a skip everywhere fails, unless HACKING lists it" {
    run --separate-stderr fresh 'mkdir -p clone/build/test/Testing/Temporary clone/build/asan/Testing/Temporary &&
        cat >clone/build/test/Testing/Temporary/LastTest.log <<"EOF" &&
1/3 Testing: Line.Printed
1/3 Test: Line.Printed
[       OK ] Line.Printed (1 ms)
2/3 Test: Hardening.Fortified
[  SKIPPED ] Hardening.Fortified (0 ms)
3/3 Test: bats.fresh_machine
ok 1 a step
ok 2 a namespace # skip (no namespace can be made here)
ok 3 a locale # skip (no locale)
EOF
        printf "1/2 Test: Hardening.Fortified\n[       OK ] Hardening.Fortified\n2/2 Test: bats.fresh_machine\nok 1 a namespace # skip\n" \
            >clone/build/asan/Testing/Temporary/LastTest.log &&
        tests_run_and_skipped clone >results && LC_ALL=C sort results && echo -- && top=$PWD &&
        printf "| skipped in CI | why |\n| --- | --- |\n| \`bats.fresh_machine: a locale\` | none |\n" >HACKING.md &&
        skipped_everywhere results'
    assert_success
    assert_output - <<"EOF"
ran Hardening.Fortified
ran Line.Printed
ran bats.fresh_machine: a step
skipped Hardening.Fortified
skipped bats.fresh_machine: a locale
skipped bats.fresh_machine: a namespace
skipped bats.fresh_machine: a namespace
--
bats.fresh_machine: a namespace
EOF
}

# A release: the README's artifacts in build/release of a root, as
# ./build.sh package leaves them, and the paths it printed in printed.
release='root=$PWD/root && mkdir -p root/r && (cd root/r && touch mixdiv_1.0.0_amd64.deb mixdiv-dbgsym_1.0.0_amd64.deb \
    mixdiv_1.0.0.dsc mixdiv_1.0.0.tar.xz mixdiv_1.0.0_amd64.buildinfo mixdiv_1.0.0_amd64.changes \
    mixdiv-1.0.0-linux-x86_64.tar.gz mixdiv-1.0.0.tar.gz && sha256sum -- * >SHA256SUMS) &&
    find root/r -type f | sed "s|^root||" | sort >printed && '

@test "the release: complete" {
    run --separate-stderr fresh "${release}release_complete printed"
    assert_success
}

# release_lacks CODE SAID: the release, changed by the shell code CODE,
# fails, saying SAID.
release_lacks() {
    run --separate-stderr fresh "$release$1 && release_complete printed"
    assert_failure
    assert_stderr_has "$2"
}

@test "the release: the .buildinfo left out" {
    release_lacks 'rm root/r/*.buildinfo && sed -i /buildinfo/d printed' "not one artifact like /mixdiv_[^/]*\.buildinfo"
}

@test "the release: a printed artifact that is not there" {
    release_lacks 'rm root/r/mixdiv_1.0.0.dsc' "printed /r/mixdiv_1.0.0.dsc, which is not there"
}

@test "the release: SHA256SUMS listing itself" {
    release_lacks 'printf "%s  SHA256SUMS\n" "$(sha256sum <root/r/SHA256SUMS | cut -d " " -f 1)" >>root/r/SHA256SUMS' \
        "SHA256SUMS: FAILED"
}

@test "the release: SHA256SUMS wrong" {
    release_lacks 'echo changed >root/r/mixdiv-1.0.0.tar.gz' "did NOT match"
}

@test "the release: an artifact SHA256SUMS does not list" {
    release_lacks 'sed -i /dbgsym/d root/r/SHA256SUMS' "SHA256SUMS does not list exactly"
}

# The cross build's guard: the suite seen running, in its output.
@test "the cross suite: seen running" {
    local passed=$'100% tests passed, 0 tests failed out of 54\n'
    run --separate-stderr fresh 'printf "%s" "$1" >out && suite_ran out' \
        $' 1/54 Test  #1: Line.IsTheQuotientInItsColumns ....   Passed    0.02 sec\n'"$passed"
    assert_success
    for out in "$passed" $' 1/54 Test  #1: Line.IsTheQuotientInItsColumns ....   Passed    0.02 sec\n' \
        $' 1/54 Test  #1: Line.IsTheQuotientInItsColumns ....***Not Run   0.00 sec\n'"$passed"; do
        run --separate-stderr fresh 'printf "%s" "$1" >out && suite_ran out' "$out"
        assert_failure
        assert_stderr_has "the suite did not run"
    done
}

# The commands run in a login's environment: a user's PATH has no sbin, a
# home of its own, the login umask (002 too for a user, as testing's
# login gives), and the locale the root gives.
@test "a login's environment: a user's, not root's" {
    local code='root=$PWD/root && mkdir -p root/etc/default && as() { shift; env -i "${env[@]}" "$@"; } &&
        env=(PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games HOME=/home/newcomer) && '
    run --separate-stderr fresh "$code"'umask 022 && login_environment newcomer'
    assert_success
    run --separate-stderr fresh "$code"'echo LANG=en_US.UTF-8 >root/etc/default/locale && env+=(LANG=en_US.UTF-8) &&
        umask 022 && login_environment newcomer'
    assert_success
    run --separate-stderr fresh "$code"'umask 022 && login_environment root'
    assert_failure
    run --separate-stderr fresh "$code"'env[0]=PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin &&
        umask 022 && login_environment newcomer'
    assert_failure
    run --separate-stderr fresh "$code"'umask 002 && login_environment newcomer'
    assert_success
    run --separate-stderr fresh "$code"'umask 077 && login_environment newcomer'
    assert_failure
    run --separate-stderr fresh "$code"'env=(PATH=$root_path HOME=/root) && umask 002 && login_environment root'
    assert_failure
    run --separate-stderr fresh "$code"'echo LANG=en_US.UTF-8 >root/etc/default/locale && umask 022 &&
        login_environment newcomer'
    assert_failure
}

# CI's check fails on a test its roots skipped, each of them, and names
# it; a check by name, of some roots only, names it and passes.
@test "a skip everywhere fails CI's check, and only names it in a check by name" {
    local code='PATH=$stand_ins:$PATH && FAKE_UID=0 && find_mirror() { echo mirror; } && install_here() { :; } && mmdebstrap() { :; } &&
        check_release() { mkdir -p "$work/$2.files" && echo "skipped bats.x: a case" >"$work/$2.files/results"; } &&
        mkdir tmp && TMPDIR=$PWD/tmp && main "$@"'
    run --separate-stderr fresh "$code"
    assert_failure 1
    assert_stderr_has $'skipped in every build that ran them, and not listed in HACKING.md:\n    bats.x: a case'
    run --separate-stderr fresh "$code" forky
    assert_success
    assert_stderr_has $'skipped in every build that ran them, and not listed in HACKING.md:\n    bats.x: a case'
}

# Each suite's step keeps what its tests did, from the user's clone in the
# root, for the verdict on skips.
@test "a suite's step keeps what its tests did" {
    run --separate-stderr fresh 'root=$PWD/root && logs=root/home/newcomer/mixdiv/build/test/Testing/Temporary &&
        mkdir -p "$logs" && printf "1/1 Test: bats.x\nok 1 a case # skip (a reason)\n" >"$logs/LastTest.log" &&
        run_step() { :; } && run_release_steps bookworm bookworm newcomer run test && cat results'
    assert_success
    assert_output "skipped bats.x: a case"
}
