#!/usr/bin/env bash
# Shows that the vantrel tool streams: frames of 1080p go from ffmpeg through
# a pipe into `vantrel scale - -` and on through another pipe, and the tool's
# peak resident memory is printed for a short and a long run.  Flat memory:
# the two figures differ by far less than one frame (3,110,400 bytes).
#
#   scripts/cli-memory.sh [VANTREL] [FRAMES]     (defaults: build/native/bin/vantrel, 1000)
#
# Needs ffmpeg and GNU time (/usr/bin/time).  Not part of CI: it takes a
# minute or two.
set -euo pipefail
tool=${1:-build/native/bin/vantrel}
frames=${2:-1000}
command -v ffmpeg >/dev/null || { echo "cli-memory: ffmpeg is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "cli-memory: GNU time (/usr/bin/time) is not installed" >&2; exit 1; }
[ -x "$tool" ] || { echo "cli-memory: no tool at $tool (build the native preset first)" >&2; exit 1; }

run() {
  local n=$1 report
  report=$(mktemp)
  ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$n" -pix_fmt yuv420p \
    -f yuv4mpegpipe - |
    /usr/bin/time -f '%M' -o "$report" "$tool" scale - - --size 960x540 --quiet |
    wc -c >"$report.bytes"
  echo "$n frames of 1920x1080 through 'vantrel scale - - --size 960x540':" \
    "peak resident $(cat "$report") KiB, $(cat "$report.bytes") bytes out"
  rm -f "$report" "$report.bytes"
}
run 10
run "$frames"
