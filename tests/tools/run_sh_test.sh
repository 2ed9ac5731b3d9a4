#!/usr/bin/env bash
# tools/run.sh started from another folder: a ROM path relative to that
# folder names the file there, and a ROM setting's refusal reaches the caller
# with the program's status.
# Arguments: the source folder, the build folder.
set -uo pipefail
src=$1
build=$2
dir=$build/test-tmp/run_sh
rm -rf "$dir"
mkdir -p "$dir/roms"
cd "$dir/roms"
head -c 1000 /dev/zero > notarom.z64
fail=0
TAMSEL_BUILD_DIR=$build "$src/tools/run.sh" notarom.z64 1 > out.txt 2> err.txt
status=$?
if [ $status -ne 1 ]; then
  echo "status $status, expected 1 (no usable ROM)"; fail=1
fi
if ! grep -q '^\[rom\] notarom.z64: not a 64 MB N64 ROM' err.txt; then
  echo "the ROM in the caller's folder was not read:"; cat err.txt; fail=1
fi
# A usage error keeps its own status through the script.
TAMSEL_BUILD_DIR=$build "$src/tools/run.sh" a.z64 b.z64 > out.txt 2> err.txt
status=$?
if [ $status -ne 2 ] || ! grep -q '^usage: ' err.txt; then
  echo "two ROM paths: status $status, expected 2 with the usage line"; cat err.txt; fail=1
fi
exit $fail
