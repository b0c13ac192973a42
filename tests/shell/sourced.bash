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
# never comes.  Past its time limit (sourced_limit, in seconds), the whole
# session is killed and the case fails, saying so.  The watch is no job
# of the case's shell, whose wait would wait for it, and holds none of
# bats's descriptors, whose end bats waits for.
sourced() {
    local code=$1 path='' over
    shift
    [ -z "${with_stand_ins:-}" ] || path='PATH="$stand_ins:$PATH" && '
    over=$(mktemp)
    setsid --wait env --default-signal=HUP,INT,QUIT,TERM -u LC_ALL LANG=et_EE.UTF-8 OVER="$over" LIMIT="${sourced_limit:-120}" \
        FIXTURES="$fixtures" STAND_INS="$stand_ins" SCRIPT="$script" bash -c \
        '( (exec </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &&
             sleep "$LIMIT" && [ -e "$OVER" ] && echo over >"$OVER" && kill -KILL 0) & ) &&
         unset OVER LIMIT &&
         fixtures=$FIXTURES && stand_ins=$STAND_INS && sandbox=$(mktemp -d) && trap '\''rm -rf "$sandbox"'\'' EXIT &&
         cd "$sandbox" && mkdir fake && FAKE_ROOT=$PWD/fake && export FAKE_ROOT &&
         touch fake/installed fake/missing fake/calls && '"$path"'source "$SCRIPT" &&
         record_file=$FAKE_ROOT/record && set -a && {
'"$code"'
}' "$name" "$@"
    local status=$?
    if [ -s "$over" ]; then
        echo "the case ran over its limit of ${sourced_limit:-120} s: its session was killed" >&2
    fi
    rm -f "$over"
    return "$status"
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
