#!/usr/bin/env bash
# Measures whole-process start-up of mixdiv and of the programs it is compared
# with, side by side in one run, and prints a heading, a Markdown table for each
# figure and their legend; what it is measuring goes to standard error as it
# goes.
#
#   measure.sh STARTUP MIXDIV MIXDIV_DYNAMIC PRINTF PRINTF_STATIC F2C_PLAIN FLOOR
#
# STARTUP is the timing driver built from startup.cpp; the rest are the
# programs, in the table's order.  Every program runs with an empty
# environment.  Figures:
#   instructions  user-space instructions of the whole process, counted by
#                 callgrind: the same for the same binary on any load, but
#                 callgrind's own (it adds a few variables to the empty
#                 environment and shows the program a synthetic processor)
#   wall          microseconds per run: median of ROUNDS rounds of RUNS
#                 interleaved runs each (set ROUNDS and RUNS to change them)
#   peak memory   the program's own maximum resident set in KiB, as the
#                 kernel counts it when the program exits (median of 21 runs)
# Each figure is also given as a ratio to the floor, to the static printf
# program and to the plainest libf2c program, both linked exactly as mixdiv
# is.
set -euo pipefail

[ $# -eq 7 ] || { echo "usage: $0 STARTUP MIXDIV MIXDIV_DYNAMIC PRINTF PRINTF_STATIC F2C_PLAIN FLOOR" >&2; exit 2; }
startup=$1
shift
programs=("$@")
labels=("mixdiv (default: static-pie)" "mixdiv (MIXDIV_STATIC=OFF)" "printf (toolchain defaults)"
        "printf (linked as mixdiv)" "libf2c, plainest (linked as mixdiv)" "floor (one write(2), no libc)")

instructions() {
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

declare -a ir
for i in "${!programs[@]}"; do
    echo "measuring: ${labels[i]}: instructions, under callgrind" >&2
    ir[i]=$(instructions "${programs[i]}")
    [[ ${ir[i]} =~ ^[0-9]+$ ]] || { echo "$0: callgrind counted no instructions for ${programs[i]}" >&2; exit 1; }
done
echo "measuring: all ${#programs[@]}: wall time and peak memory, ${ROUNDS:-7} rounds of ${RUNS:-300} interleaved runs" >&2
# A failure of the driver (a bad ROUNDS or RUNS among them) stops the script.
figures=$("$startup" "${ROUNDS:-7}" "${RUNS:-300}" "${programs[@]}")
mapfile -t wall < <(awk '{ print $2 }' <<<"$figures")
mapfile -t kib < <(awk '{ print $3 }' <<<"$figures")

echo "Start-up of one run, $(uname -m), $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
for i in "${!programs[@]}"; do
    printf '%s\t%s\t%s\t%s\n' "${labels[i]}" "${ir[i]}" "${wall[i]}" "${kib[i]}"
done | awk -F'\t' '
    { label[NR] = $1; ir[NR] = $2; wall[NR] = $3; kib[NR] = $4 }
    # A ratio, but none of a reference to itself, nor of the floor to the others.
    function ratio(value, i, of) { return (i == of || (i == floor && of != floor)) ? "—" : sprintf("%.2f", value) }
    # A table of one figure: each program with its ratios to the floor, to
    # printf and to libf2c.
    function table(title, v, format,    i) {
        printf "\n| program | %s | ×floor | ×printf | ×libf2c |\n|---|--:|--:|--:|--:|\n", title
        for (i = 1; i <= NR; i++)
            printf "| %s | " format " | %s | %s | %s |\n", label[i], v[i], ratio(v[i] / v[floor], i, floor),
                   ratio(v[i] / v[ref], i, ref), ratio(v[i] / v[f2c], i, f2c)
    }
    END {
        # The floor is the last row, libf2c before it, printf linked as mixdiv the fourth.
        floor = NR; f2c = NR - 1; ref = 4
        table("instructions", ir, "%d")
        table("wall (µs)", wall, "%.0f")
        table("peak (KiB)", kib, "%d")
    }'
cat <<'LEGEND'

instructions: user-space instructions of the whole process, counted by
callgrind; wall: microseconds per run, the median of the rounds; peak: the
program's own maximum resident set when it exits, the median of 21 runs.
×floor: the figure divided by the floor's, a static program without a C
library that makes one write(2): what any start-up costs at least.
×printf: the figure divided by that of the C program that prints the line
with one printf, linked exactly as mixdiv is: what libf2c and mixdiv add.
×libf2c: the figure divided by that of the plainest program on libf2c (its
main, the same formatted write and stop, nothing held, no exit handler),
linked exactly as mixdiv is: what mixdiv adds to libf2c itself.
LEGEND
