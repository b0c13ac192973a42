# A shell script of the project's, sourced in a shell of its own so that its
# functions can be tested one by one.  A suite sets script (the file) and
# name (the name its messages go by, its $0) before loading this.  The code
# under test is in single quotes, for the shell that runs it; bats sets
# stderr.
# shellcheck disable=SC2016,SC2154
bats_load_library bats-support
bats_load_library bats-assert

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixtures=$(cd "$here/../fixtures" && pwd)
stand_ins=$(cd "$here/../stand-ins" && pwd)

# Runs the shell code $1 after sourcing $script, in a scratch directory,
# $sandbox, that is removed after, with $2, $3, ... as $1, $2, ...  The
# stand-ins' package database is fake/ (FAKE_ROOT) in the scratch
# directory.  Every variable the code sets is exported.  The locale is one
# the machine lacks, as a user's may be.  With with_stand_ins set, the
# stand-ins come first on PATH.  build.sh's record of set-up, root's own
# file, is fake/record.  The shell leads a session of its own, so
# that a Ctrl-C's signal to its process group reaches no test runner.
# Ctrl-C's signals start at their default, whatever the runner had: a
# shell cannot trap a signal ignored when it started, as in a script's
# background job, and a case that interrupts would wait for an answer that
# never comes.
# Past its time limit (sourced_limit, in seconds), the watch kills the
# session's process group and the case fails, saying so.  The watch is no
# process of the session, nor a job of the case's shell, whose wait would
# wait for it, and holds none of bats's descriptors, whose end bats waits
# for: a shell's builtin read on a pipe that only this function holds,
# which ends it when the case does.  A case that leaves a process of its
# session behind fails, naming it, and the process is killed.
sourced() {
    local code=$1 path='' scratch watch watching status left
    shift
    [ -z "${with_stand_ins:-}" ] || path='PATH="$stand_ins:$PATH" && '
    scratch=$(mktemp -d)
    exec {watch}> >(exec >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && cd "$scratch" || exit
        read -r -t "${sourced_limit:-120}" _ || [ $? -le 128 ] ||
            { echo over >"$scratch/over" && kill -KILL -- "-$(cat "$scratch/group")"; })
    watching=$!
    setsid --wait env --default-signal=HUP,INT,QUIT,TERM -u LC_ALL LANG=et_EE.UTF-8 GROUP="$scratch/group" \
        FIXTURES="$fixtures" STAND_INS="$stand_ins" SCRIPT="$script" bash -c \
        'echo "$$" >"$GROUP" && unset GROUP &&
         fixtures=$FIXTURES && stand_ins=$STAND_INS && sandbox=$(mktemp -d) && trap '\''rm -rf "$sandbox"'\'' EXIT &&
         cd "$sandbox" && mkdir fake && FAKE_ROOT=$PWD/fake && export FAKE_ROOT &&
         touch fake/installed fake/missing fake/calls && '"$path"'source "$SCRIPT" &&
         record_file=$FAKE_ROOT/record && set -a && {
'"$code"'
}' "$name" "$@" {watch}>&-
    status=$?
    exec {watch}>&-
    wait "$watching" || true
    if [ -e "$scratch/over" ]; then
        echo "the case ran over its limit of ${sourced_limit:-120} s: its session was killed" >&2
    elif left=$(left_in_session "$(cat "$scratch/group")") && [ -n "$left" ]; then
        printf 'the case left processes behind, now killed:\n%s\n' "$left" >&2
        # shellcheck disable=SC2046 # the pids
        kill -KILL $(cut -d ' ' -f 1 <<<"$left") 2>/dev/null || true
        status=1
    fi
    rm -rf "$scratch"
    return "$status"
}

# The processes of the session $1 still alive, a line each: pid and
# command.  A zombie has ended, and so has a process that ends within two
# seconds: a process substitution's shell may still be on its way out when
# the command that read it, and the case, has ended.
left_in_session() {
    local left tries=20
    while left=$(alive_in_session "$1") && [ -n "$left" ] && [ "$tries" -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    printf '%s' "$left"
}

# The processes of the session $1 alive now, as left_in_session says them.
alive_in_session() {
    local stat fields state session
    for stat in /proc/[0-9]*/stat; do
        fields=$(cat "$stat" 2>/dev/null) || continue
        # After the command's name: state, ppid, pgrp, session.
        read -r state _ _ session _ <<<"${fields##*) }"
        if [ "$session" != "$1" ] || [ "$state" = Z ]; then continue; fi
        stat=${stat%/stat}
        fields=$(tr '\0' ' ' <"$stat/cmdline" 2>/dev/null) || true
        printf '%s %s\n' "${stat#/proc/}" "${fields% }"
    done
}

# As sourced, with the stand-ins first on PATH.
sourced_with_stand_ins() {
    with_stand_ins=1 sourced "$@"
}

# Fails unless standard error, as `run --separate-stderr` kept it (without
# its last line end), holds $1.
assert_stderr_has() {
    [[ $stderr == *"${1%$'\n'}"* ]] || fail "standard error lacks: $1"$'\n'"it was: $stderr"
}
