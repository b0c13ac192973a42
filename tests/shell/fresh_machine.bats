#!/usr/bin/env bats
# CI's fresh-machine check's own logic, sourced and run in a scratch
# directory with stand-ins for the root: its step's guard against a test
# that did not run, its guard against a check that did not apply, its
# comparison of the packages after the removal, and its check of the line.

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
    run --separate-stderr fresh 'step "a step" sh -c "echo \"100% tests passed, 0 tests failed out of 3\""'
    assert_success
    assert_stderr_has " ok ("
    assert_stderr_has $'\n    100% tests passed, 0 tests failed out of 3\n'

    run --separate-stderr fresh 'step "a step" sh -c "echo its last words; exit 3"; echo went on'
    assert_failure 1
    assert_stderr_has " FAILED ("
    assert_stderr_has $'    its last words\n'
    refute_output --partial "went on"

    # The passing part of the fixture: ctest's own words on a skipped test.
    run --separate-stderr fresh 'step "a step" sh -c "grep -v -e FAILED -e \"Fails (Failed)\" \"\$1\"" sh "$1"' \
        "$fixtures/ctest-failed.txt"
    assert_failure 1
    assert_stderr_has "tests did not run, which every build here runs"
}

# A step whose function fails at a command before its end fails, as
# errexit holds inside it: the steps' functions rely on it.
@test "a step's function stops at its first failure" {
    run --separate-stderr fresh 'went_on() { false; echo went on; } && step "a step" went_on'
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
        echo libf2c2 >fake/audit && chroot() { shift; "$@"; } && root=/ && packages_of_root'
    assert_success
    assert_output $'apt\ncmake config-files\ngit\nlibf2c2 unpacked'
}

# The root goes, however the release ends: here by an interruption, and a
# second one, sent as its removal looks at the first mount.  By TERM, which
# the release's trap takes as it takes INT: the subshell runs in the
# background, where INT is ignored, as a condition would turn its errexit
# off.
@test "removal of the root: a second interruption does not stop it" {
    run sourced '
        root=$sandbox/root && mkdir -p "$root/proc" && touch "$root/file"
        (
            trap remove_root EXIT
            trap "exit 1" INT TERM
            mountpoint() { kill -TERM "$BASHPID"; return 1; }
            kill -TERM "$BASHPID"
        ) &
        wait "$!" || [ ! -e "$root" ]'
    assert_success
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
    run --separate-stderr fresh 'PATH=$stand_ins:$PATH && FAKE_UID=0 && find_mirror() { echo mirror; } &&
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
    assert_stderr_has "fresh machines: bookworm trixie: passed"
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
