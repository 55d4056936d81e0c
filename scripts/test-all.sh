#!/usr/bin/env bash
# Checks the sources' layout, then builds every configuration and runs all
# of its tests: native, sanitizers, the 32-bit and 64-bit Windows DLLs under
# Wine, the 64-bit ARM build under qemu, the SDKs and the Debian packages as
# hosts use them, and the hardening steps.  Exits non-zero on any failure;
# prints each step's time at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

step_times=()
timed() { # name command...
  local name=$1 start=$SECONDS
  shift
  "$@"
  step_times+=("$(printf '%-28s %5d s' "$name" $((SECONDS - start)))")
}

run_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset: tests"
  ctest --preset "$preset"
}

# A wineserver of the preset's own prefix kept running for its tests:
# without it every test pays the start-up of Wine.
run_wine_preset() {
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  export WINEPREFIX="$PWD/build/$preset/wineprefix" WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
  echo "=== $preset: tests under Wine"
  # A Wine process now and then faults in its own teardown on a loaded
  # machine, after its tests have passed; a test is run a second time only
  # when its first run failed, and is named at the end, so that a fault
  # that comes and goes in a Windows build does not pass unseen.
  local log="build/$preset/ctest-wine.log"
  ctest --preset "$preset" --repeat until-pass:2 | tee "$log"
  wineserver -k 2>/dev/null || true
  unset WINEPREFIX
  local retried
  retried="$(passed_on_retry "$log")"
  retry_notes+=("$(printf '%-28s %s' "$preset passed on retry:" "${retried:-none}")")
}

# The tests of a ctest log with a failed run and then a passed one.
passed_on_retry() { # log
  awk '/Test +#[0-9]+: / {
         name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
         if ($0 ~ /\*\*\*/) failed[name] = 1
         else if ($0 ~ / Passed / && (name in failed)) retried[name] = 1
       }
       END { for (name in retried) print name }' "$1" | sort | paste -sd' ' -
}
retry_notes=()
trap '[ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null; true' EXIT

timed format ./scripts/check-format.sh  # the layout of .clang-format, a few seconds
timed native run_preset native
timed sanitize run_preset sanitize
timed windows run_wine_preset windows
timed windows64 run_wine_preset windows64
timed aarch64 run_preset aarch64  # tests under qemu-aarch64
timed sdk ./scripts/check-sdk.sh  # the installed SDKs, as hosts build against them
timed debian ./scripts/check-debian.sh  # the Debian packages: lintian, a host built against them
timed player ./scripts/check-player.sh  # vantrel-player after FFmpeg's decoders: headless and under Xvfb
timed gstreamer ./scripts/check-gstreamer.sh  # the GStreamer plugin: gst-inspect, check suites (also under valgrind), pipelines
timed python ./scripts/check-python.sh  # the Python package: pip install, wheel, pytest
timed hardening ./scripts/check-hardening.sh  # ThreadSanitizer, valgrind, fuzz smoke

echo "=== step times"
printf '%s\n' "${step_times[@]}" "${retry_notes[@]}"
