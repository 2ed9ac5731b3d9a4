#!/usr/bin/env bash
# Builds tamsel-port and runs it under the ARM emulator with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
build=${TAMSEL_BUILD_DIR:-build}
cmake --build "$build" --target tamsel-port >&2
exec qemu-arm-static "$build/port/tamsel-port" "$@"
