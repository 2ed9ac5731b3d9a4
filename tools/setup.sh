#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian 12, as root), then
# configures the build folder. Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v arm-linux-gnueabihf-g++ >/dev/null || need+=(g++-arm-linux-gnueabihf)
command -v qemu-arm-static >/dev/null || need+=(qemu-user-static)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
[ -d /usr/src/googletest/googletest ] || need+=(googletest)
if [ "${TAMSEL_WITH_TEST_PACKAGES:-0}" = 1 ]; then
  # Test-only oracles, built for the target.
  dpkg --print-foreign-architectures | grep -qx armhf || dpkg --add-architecture armhf
  for p in zlib1g-dev:armhf libmpg123-dev:armhf; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
  done
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

build=${TAMSEL_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        ${TAMSEL_CMAKE_ARGS:-}
fi
