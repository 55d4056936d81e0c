#!/usr/bin/env bash
# Runs the libFuzzer targets for a given time and reports executions and
# findings.  Exits non-zero when any target finds a fault.
#
#   scripts/fuzz-long.sh TARGET SECONDS     one target, as build/fuzz/fuzz-targets.txt
#                                           names it (e.g. scale_kernels_fuzz)
#   scripts/fuzz-long.sh all SECONDS        every target, JOBS at a time
#                                           (default: the number of cores)
#   e.g. scripts/fuzz-long.sh all 3600      an hour for each target
#
# Each target grows its corpus in build/fuzz/corpus/TARGET, started from the
# seeds in fuzz/corpus/TARGET; a crashing input lands in
# build/fuzz/artifacts/TARGET/ and replays with
#   build/fuzz/bin/TARGET build/fuzz/artifacts/TARGET/crash-...
# SEEDS=update merges what a run found into fuzz/corpus/TARGET (minimised).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { sed -n '2,15p' "$0"; exit 2; }
target=$1 seconds=$2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
build=build/fuzz
if [ "$target" = all ]; then
  mapfile -t targets < "$build/fuzz-targets.txt"
elif grep -qx -- "$target" "$build/fuzz-targets.txt"; then
  targets=("$target")
else
  echo "fuzz-long.sh: no fuzz target named '$target'; the targets are:" >&2
  sed 's/^/  /' "$build/fuzz-targets.txt" >&2
  exit 2
fi

run_one() {
  local t=$1 seconds=$2 build=build/fuzz
  local corpus=$build/corpus/$t artifacts=$build/artifacts/$t log=$build/logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  local rc=0
  "$build/bin/$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || rc=$?
  local execs
  execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  if [ $rc -eq 0 ]; then
    echo "$t: $execs executions in ${seconds} s, no finding"
  else
    echo "$t: FINDING after $execs executions (exit $rc); log $log, inputs in $artifacts/"
    grep -E 'ERROR|fuzz check failed|runtime error|SUMMARY' "$log" | head -5 | sed 's/^/  /'
  fi
  if [ "${SEEDS:-}" = update ]; then
    mkdir -p "fuzz/corpus/$t"
    "$build/bin/$t" -merge=1 "fuzz/corpus/$t" "$corpus" >/dev/null 2>&1
  fi
  return $rc
}
export -f run_one

jobs=${JOBS:-$(nproc)}
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c "run_one {} $seconds"
