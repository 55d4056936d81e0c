#!/usr/bin/env bash
# The main job: builds the native library and the vantrel tool, and runs its
# demo, which makes a test clip and signal, runs every operation on them and
# leaves the results in ./vantrel-demo (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target vantrel_tool
./build/native/bin/vantrel demo "${1:-vantrel-demo}"
