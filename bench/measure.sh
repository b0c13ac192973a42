#!/usr/bin/env bash
# Measures whole-process start-up of mixdiv and of the programs it is compared
# with, side by side in one run, and prints a heading, a Markdown table of the
# figures, one of mixdiv's ratios to its references and a legend, in 19 lines
# of 80 columns, which leaves a 24-line screen room for build.sh's four and the
# prompt; what it is measuring goes to standard error as it goes, on a terminal
# in one line that it clears at the end.
#
#   measure.sh STARTUP MIXDIV MIXDIV_DYNAMIC PRINTF PRINTF_STATIC F2C_PLAIN FLOOR
#
# STARTUP is the timing driver built from startup.cpp; the rest are the
# programs, in the table's order.  Every program runs with an empty
# environment.  Figures:
#   instructions  user-space instructions of the whole process, counted by
#                 callgrind: the same for the same binary on any load, but
#                 callgrind's own (it adds a few variables to the empty
#                 environment and shows the program a synthetic processor);
#                 valgrind itself runs in an empty environment too, as the
#                 caller's would change the count
#   wall          microseconds per run: median of ROUNDS rounds of RUNS
#                 interleaved runs each (set ROUNDS and RUNS to change them)
#   peak memory   the program's own maximum resident set in KiB, as the
#                 kernel counts it when the program exits (median of 21 runs)
# mixdiv's figures are also given as ratios to the floor, to the static printf
# program and to the plainest libf2c program, both linked exactly as mixdiv
# is.  A figure that is not a count or time above zero stops the script: no
# table is printed.  The heading's load average is the whole machine's, this
# run's own part in it.
set -euo pipefail

[ $# -eq 7 ] || { echo "usage: $0 STARTUP MIXDIV MIXDIV_DYNAMIC PRINTF PRINTF_STATIC F2C_PLAIN FLOOR" >&2; exit 2; }
startup=$1
shift
programs=("$@")
labels=("mixdiv (default: static-pie)" "mixdiv (MIXDIV_STATIC=OFF)" "printf (toolchain defaults)"
        "printf (linked as mixdiv)" "libf2c, plainest (linked as mixdiv)" "floor (one write(2), no libc)")

valgrind=$(command -v valgrind) || { echo "$0: valgrind was not found (Debian: valgrind)" >&2; exit 1; }

# What is being measured: on a terminal in one line, each replacing the last.
progress=
say() {
    if [ -t 2 ]; then
        progress=1
        printf '\r\033[K%s' "$1" >&2
    else
        echo "$1" >&2
    fi
}

# The caller's environment would change the count, and vgdb's pipes, at a
# name in TMPDIR any user can work out, are opened without exclusive
# creation.
instructions() {
    env -i "$valgrind" --tool=callgrind --vgdb=no --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

declare -a ir
for i in "${!programs[@]}"; do
    say "measuring: ${labels[i]}: instructions, under callgrind"
    ir[i]=$(instructions "${programs[i]}")
    [[ ${ir[i]} =~ ^[1-9][0-9]*$ ]] || { echo "$0: callgrind counted no instructions for ${programs[i]}" >&2; exit 1; }
done
say "measuring: all ${#programs[@]}: wall time and peak memory, ${ROUNDS:-7} rounds of ${RUNS:-300} interleaved runs"
# A failure of the driver (a bad ROUNDS or RUNS among them) stops the script.
figures=$("$startup" "${ROUNDS:-7}" "${RUNS:-300}" "${programs[@]}")
[ -z "$progress" ] || printf '\r\033[K' >&2
# Exactly a line for each program, in order: its path, a time above zero
# and a count above zero.  A child's output in the driver's, or a figure
# of 0, nan or below, stops here.
mapfile -t lines <<<"$figures"
[ "${#lines[@]}" -eq "${#programs[@]}" ] ||
    { echo "$0: the driver gave ${#lines[@]} lines for ${#programs[@]} programs:" "$figures" >&2; exit 1; }
declare -a wall kib
figure='^(.+) ([0-9]+(\.[0-9]+)?) ([1-9][0-9]*)$'
for i in "${!programs[@]}"; do
    path=
    if [[ ${lines[i]} =~ $figure ]]; then
        path=${BASH_REMATCH[1]} wall[i]=${BASH_REMATCH[2]} kib[i]=${BASH_REMATCH[4]}
    fi
    if [ "$path" != "${programs[i]}" ] || ! [[ ${wall[i]} =~ [1-9] ]]; then
        echo "$0: not a time and a peak above zero for ${programs[i]}: ${lines[i]}" >&2
        exit 1
    fi
done

echo "Start-up of one run: $(uname -m), $(nproc) cores, whole machine's load average $(cut -d' ' -f1 /proc/loadavg)"
for i in "${!programs[@]}"; do
    printf '%s\t%s\t%s\t%s\n' "${labels[i]}" "${ir[i]}" "${wall[i]}" "${kib[i]}"
done | awk -F'\t' '
    { label[NR] = $1; ir[NR] = $2; wall[NR] = $3; kib[NR] = $4 }
    # mixdiv, the first row, over a reference row: one line of the ratios.
    function over(of) {
        printf "| %s | %.2f | %.2f | %.2f |\n", label[of], ir[1] / ir[of], wall[1] / wall[of], kib[1] / kib[of]
    }
    END {
        printf "\n| program | instructions | wall (µs) | peak (KiB) |\n|---|--:|--:|--:|\n"
        for (i = 1; i <= NR; i++)
            printf "| %s | %d | %.0f | %d |\n", label[i], ir[i], wall[i], kib[i]
        printf "\n| %s over | instructions | wall | peak |\n|---|--:|--:|--:|\n", label[1]
        # The floor is the last row, libf2c before it, printf linked as mixdiv the fourth.
        over(NR); over(4); over(NR - 1)
    }'
cat <<'LEGEND'

instructions: user space, whole process, by callgrind; wall: median of rounds'
mean per run; peak: own resident set at exit, median of 21; over: mixdiv/row.
LEGEND
