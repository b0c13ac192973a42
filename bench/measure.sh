#!/usr/bin/env bash
# Measures whole-process start-up of mixdiv and of the programs it is compared
# with, side by side in one run, and prints a heading, a Markdown table of the
# figures, one of mixdiv's ratios to its references and a legend, within one
# 80x24 screen; what it is measuring goes to standard error as it goes.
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
# mixdiv's figures are also given as ratios to the floor, to the static printf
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

instructions: user-space, whole process, counted by callgrind; wall: median
of the rounds' mean per run; peak: the program's own maximum resident set as
it exits, median of 21 runs. Over: mixdiv's figure divided by the floor's
(what any start-up costs), printf's (what libf2c and mixdiv add) and libf2c's
(what mixdiv adds to libf2c itself).
LEGEND
