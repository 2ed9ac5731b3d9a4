#!/usr/bin/env bash
# Builds everything and runs every test; a non-zero status on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
TAMSEL_WITH_TEST_PACKAGES=1 tools/setup.sh
build=${TAMSEL_BUILD_DIR:-build}
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
