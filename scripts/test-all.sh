#!/usr/bin/env bash
# Builds every configuration and runs all of its tests: native, sanitizers,
# and the 32-bit Windows DLLs under Wine.  Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

run_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: tests"
  ctest --preset "$preset"
}

run_preset native
run_preset sanitize

# A wineserver kept running for the whole run: without it every test pays
# the start-up of Wine.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all
cmake --preset windows >/dev/null
cmake --build --preset windows
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
echo "=== windows: tests under Wine"
ctest --preset windows
./scripts/check-sdk.sh  # the installed SDK, as hosts build against it
./scripts/check-player.sh  # vantrel-player after FFmpeg's decoders: headless and under Xvfb
./scripts/check-hardening.sh  # ThreadSanitizer, valgrind, fuzz smoke
