#!/usr/bin/env bash
# The renderer worker's share of one benchmark frame, in ARM instructions per
# thread: each scene is run with 1 and 2 repeats (their difference is one
# frame without the start-up), once on one thread (TAMSEL_THREADS=1) and once
# with the worker, under Debian's dynamic qemu-arm with the per-thread
# profile plugin of ../shared/tools.
#
#   bench/thread_split.sh [build folder] [scenes]    (defaults: build, "a b c d")
#
# For each scene it prints the single-threaded frame, the drawing thread's
# and the worker's instructions with the worker on, and the drawing thread's
# share of the single-threaded count. The worker's count includes its
# waiting between jobs; the figures move a little from run to run, with the
# load of the machine, since the two threads divide the rows as they race.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scenes=${2:-"a b c d"}
tools=$(cd .. && pwd)/shared/tools
plugin=${TMPDIR:-/tmp}/insn_profile.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$plugin" ] || cc -shared -fPIC -O2 "$tools/insn_profile.c" -o "$plugin" -lpthread

# Per-thread counts of one run: "K N" lines.
threads() {
    local out=$work/p.txt
    rm -f "$out"
    env "$@" qemu-arm -L /usr/arm-linux-gnueabihf -plugin "$plugin,out=$out" \
        "$build/bench/raster_bench" "$scene" "$repeats" >/dev/null 2>&1
    awk '$1 == "thread" { print $2, $4 }' "$out"
}

# One frame per thread: the 2-repeat counts minus the 1-repeat counts.
frame() {
    repeats=1 threads "$@" >"$work/one"
    repeats=2 threads "$@" >"$work/two"
    join "$work/one" "$work/two" | awk '{ print $1, $3 - $2 }'
}

for scene in $scenes; do
    alone=$(frame TAMSEL_THREADS=1 | awk '$1 == 0 { print $2 }')
    frame -u TAMSEL_THREADS >"$work/both"
    caller=$(awk '$1 == 0 { print $2 }' "$work/both")
    worker=$(awk '$1 == 1 { print $2 }' "$work/both")
    awk -v s="$scene" -v a="$alone" -v c="$caller" -v w="${worker:-0}" 'BEGIN {
        printf "scene %s: one thread %d; with the worker: drawing thread %d (%.1f %%), worker %d\n",
               s, a, c, 100.0 * c / a, w }'
done
