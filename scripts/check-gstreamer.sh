#!/usr/bin/env bash
# The GStreamer plugin (gst/) in the native build, GStreamer's development
# packages required: a missing one fails here rather than leaving the
# plugin out.  Then gst-inspect-1.0 on it, its check suites (ctest), the
# suites once more under valgrind (definite leaks and memory errors fail),
# and real pipelines on clips ffmpeg makes (gst/tests/test_pipelines.py).
# Parts whose extended-library operation this build does not have yet say
# SKIP.  About a minute on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

for program in gst-launch-1.0 gst-inspect-1.0 ffmpeg valgrind /usr/bin/python3; do
  command -v "$program" >/dev/null || {
    echo "check-gstreamer: $program is missing (scripts/setup-deps.sh installs it)"
    exit 1
  }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gst", "1.0"); from gi.repository import Gst' 2>/dev/null || {
  echo "check-gstreamer: Python's GStreamer bindings are missing (python3-gi, gir1.2-gstreamer-1.0;" \
    "scripts/setup-deps.sh installs them)"
  exit 1
}

echo "=== gstreamer: build (dependencies required)"
cmake --preset native -DVANTREL_REQUIRE_GSTREAMER=ON >/dev/null
cmake --build --preset native --target gstvantrel check_vantrelscale check_vantrelconvert check_vantrelaudioresample

build=build/native
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH="$PWD/$build/gstreamer-1.0" GST_REGISTRY="$work/registry.bin"

echo "=== gstreamer: gst-inspect-1.0 vantrel"
# Loads cleanly (nothing on stderr) with its three elements.
gst-inspect-1.0 vantrel >"$work/inspect.txt" 2>"$work/inspect.err"
if [ -s "$work/inspect.err" ] || ! grep -q '3 elements' "$work/inspect.txt"; then
  cat "$work/inspect.txt" "$work/inspect.err"
  echo "check-gstreamer: the plugin does not load cleanly"
  exit 1
fi
for element in vantrelscale vantrelconvert vantrelaudioresample; do
  gst-inspect-1.0 "$element" >/dev/null
done
sed -n '1,16p' "$work/inspect.txt"

echo "=== gstreamer: check suites"
ctest --preset native -R '^gst\.' --output-on-failure

echo "=== gstreamer: check suites under valgrind"
for suite in vantrelscale vantrelconvert vantrelaudioresample; do
  # fair-sched: a streaming thread in a busy loop would starve the others.
  CK_FORK=no G_SLICE=always-malloc valgrind -q --fair-sched=yes --leak-check=full --errors-for-leak-kinds=definite \
    --error-exitcode=3 --suppressions=/usr/share/glib-2.0/valgrind/glib.supp \
    --suppressions=gst/tests/valgrind.supp "$build/bin/check_$suite"
done

echo "=== gstreamer: pipelines"
/usr/bin/python3 gst/tests/test_pipelines.py --plugin-dir "$build/gstreamer-1.0" --ext-lib "$build/lib/libvantrel_ext.so"
