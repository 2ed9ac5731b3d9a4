#!/bin/sh
# One game frame of the game-frame scenes in ARM instructions, and the hash
# of every picture. For each scene (bench/game_scenes writes the
# cartridges) the headless game program runs 60 and 120 retraces under the
# dynamic emulator with the counting plugin; one frame costs
# (count(120) - count(60)) / the graphics tasks between them. A third run,
# not counted, prints the pictures' hashes (YK_FRAMEHASH).
#
#   bench/game_frame.sh [build] [scenes...]      (default: build, all three)
#
# TAMSEL_THREADS is passed through (1: one thread). GAME_FRAME_PLUGIN names
# the plugin (default /tmp/insn_count.so, built from ../shared/tools), and
# GAME_FRAME_PROFILE=1 runs the profile plugin (/tmp/insn_profile.so) in
# its place, leaving /tmp/game_frame_<scene>_<retraces>.txt for profile.py.
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
scenes=${*:-populated shadow spray}
dir=${GAME_FRAME_DIR:-/tmp/game_frame}
plugin=${GAME_FRAME_PLUGIN:-/tmp/insn_count.so}
[ "${GAME_FRAME_PROFILE:-0}" = 1 ] && plugin=${GAME_FRAME_PLUGIN:-/tmp/insn_profile.so}
program=$build/tests/tamsel-port-level
mkdir -p "$dir"
for scene in $scenes; do
    [ -f "$dir/$scene.z64" ] || qemu-arm -L /usr/arm-linux-gnueabihf "$build/bench/game_scenes" "$dir" "$scene" >/dev/null
done

run() {  # scene retraces [plugin output]
    env PORT_ROM_NOCHECK=1 PORT_GFX=1 PORT_SAVE="$dir/save.eep" PORT_OUT="$dir" \
        qemu-arm -L /usr/arm-linux-gnueabihf ${3:+-plugin "$plugin,out=$3"} "$program" "$dir/$1.z64" "$2"
}

for scene in $scenes; do
    counts=""
    for n in 60 120; do
        out=$dir/count_${scene}_$n.txt
        [ "${GAME_FRAME_PROFILE:-0}" = 1 ] && out=/tmp/game_frame_${scene}_$n.txt
        rm -f "$out"
        run "$scene" $n "$out" >/dev/null 2>"$dir/log_${scene}_$n.txt"
        tasks=$(sed -n 's/.* VIs .*, \([0-9]*\) graphics tasks.*/\1/p' "$dir/log_${scene}_$n.txt")
        counts="$counts $(sed -n 's/^insns //p' "$out") $tasks"
    done
    hashes=$(YK_FRAMEHASH=1 run "$scene" 120 2>&1 >/dev/null | sed -n 's/^FHASH //p' | cksum | cut -d' ' -f1)
    echo "$counts" | awk -v s="$scene" -v h="$hashes" \
        '{ printf "%-10s %12.0f instructions a frame (%d tasks), pictures %s\n", s, ($3 - $1) / ($4 - $2), $4 - $2, h }'
done
