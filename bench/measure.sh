#!/usr/bin/env bash
# Measures whole-process start-up of mixdiv and of the programs it is compared
# with, side by side in one run, and prints one Markdown table.
#
#   measure.sh STARTUP MIXDIV MIXDIV_DYNAMIC PRINTF PRINTF_STATIC FLOOR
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
# Each figure is also given as a ratio to the floor and to the static printf
# program, which is linked exactly as mixdiv is.
set -euo pipefail

[ $# -eq 6 ] || { echo "usage: $0 STARTUP MIXDIV MIXDIV_DYNAMIC PRINTF PRINTF_STATIC FLOOR" >&2; exit 2; }
startup=$1
shift
programs=("$@")
labels=("mixdiv (default: static-pie)" "mixdiv (MIXDIV_STATIC=OFF)" "printf (toolchain defaults)"
        "printf (linked as mixdiv)" "floor (one write(2), no libc)")

instructions() {
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

declare -a ir
for i in "${!programs[@]}"; do
    ir[i]=$(instructions "${programs[i]}")
done
# A failure of the driver (a bad ROUNDS or RUNS among them) stops the script.
figures=$("$startup" "${ROUNDS:-7}" "${RUNS:-300}" "${programs[@]}")
mapfile -t wall < <(awk '{ print $2 }' <<<"$figures")
mapfile -t kib < <(awk '{ print $3 }' <<<"$figures")

for i in "${!programs[@]}"; do
    printf '%s\t%s\t%s\t%s\n' "${labels[i]}" "${ir[i]}" "${wall[i]}" "${kib[i]}"
done | awk -F'\t' '
    { label[NR] = $1; ir[NR] = $2; wall[NR] = $3; kib[NR] = $4 }
    END {
        floor = NR; ref = 4   # the floor is the last row, printf linked as mixdiv the fourth
        print "| program | instructions | ×floor | ×printf | wall µs | ×floor | ×printf | peak KiB | ×floor | ×printf |"
        print "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
        for (i = 1; i <= NR; i++)
            printf "| %s | %d | %.2f | %.2f | %.0f | %.2f | %.2f | %d | %.2f | %.2f |\n", label[i],
                ir[i], ir[i] / ir[floor], ir[i] / ir[ref],
                wall[i], wall[i] / wall[floor], wall[i] / wall[ref],
                kib[i], kib[i] / kib[floor], kib[i] / kib[ref]
    }'
