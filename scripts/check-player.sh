#!/usr/bin/env bash
# vantrel-player (examples/player/) in the native build, its dependencies
# required: a missing one fails here rather than leaving the player out.
# Then its tests: clips made by ffmpeg in a temporary folder, played
# headless (SDL's dummy video and disk audio drivers, --dump) and in a real
# window under Xvfb, whose screenshot must be a frame the player dumped;
# files cut short, a picture size that changes, noise; the drop grid (device
# rates 8 to 48 kHz by 24 to 120 fps), display matrices, restarting
# timestamps, signals, a full disk.  The headless part runs once more with
# the AddressSanitizer build's player when there is one, without the grid.
# About 45 s the first pass and 35 s the second (the clips play in real
# time), on two cores about 10 s more.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

for program in ffmpeg ffprobe Xvfb xwd xwininfo xdotool convert /usr/bin/python3; do
  command -v "$program" >/dev/null || {
    echo "check-player: $program is missing (scripts/setup-deps.sh installs it)"
    exit 1
  }
done

echo "=== player: build (dependencies required)"
cmake --preset native -DVANTREL_REQUIRE_PLAYER=ON >/dev/null
cmake --build --preset native --target vantrel_player
echo "=== player: headless and Xvfb tests"
/usr/bin/python3 tests/player/test_player.py --player build/native/bin/vantrel-player --xvfb

if [ -f build/sanitize/CMakeCache.txt ]; then
  echo "=== player: headless tests, AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake --preset sanitize -DVANTREL_REQUIRE_PLAYER=ON >/dev/null
  cmake --build --preset sanitize --target vantrel_player
  # The drop grid once is enough: it times the clock, not memory.
  /usr/bin/python3 tests/player/test_player.py --player build/sanitize/bin/vantrel-player --no-grid
fi
