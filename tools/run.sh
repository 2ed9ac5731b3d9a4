#!/usr/bin/env bash
# Builds tamsel-port and runs it under the ARM emulator with the given
# arguments, in the folder this was started from: a ROM, save or log path
# given relative to it names the same file for the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
build=${TAMSEL_BUILD_DIR:-build}
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
cmake --build "$build" --target tamsel-port >&2
exec qemu-arm-static "$build/port/tamsel-port" "$@"
