#!/usr/bin/env bash
# The main job: builds the native library and runs the example host.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target vantrel_example_host
./build/native/bin/vantrel_example_host
