#!/usr/bin/env bash
# The Python package (python/): built against the native preset's libraries,
# installed with pip into a venv of Debian's /usr/bin/python3 and as a wheel
# into another, and its tests (python/tests/) run in each.  The wheel must be
# self-contained: its extension and the libraries beside it load from
# $ORIGIN only.  Exits non-zero when anything fails or no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

PY=/usr/bin/python3 # not the first python3 on PATH, which may lack numpy
repo=$PWD
root=$repo/build/python

echo "=== python: native libraries"
cmake --preset native >/dev/null
cmake --build --preset native --target vantrel vantrel_ext corvane
export VANTREL_BUILD_DIR=$repo/build/native

rm -rf "$root" python/build python/src/vantrel.egg-info
mkdir -p "$root"

echo "=== python: pip install ./python"
$PY -m venv --system-site-packages "$root/venv-pip"
"$root/venv-pip/bin/pip" install --no-build-isolation --no-index -q ./python

echo "=== python: wheel"
# Built from a copy of the libraries that is removed before the wheel is
# installed: it must carry everything it needs.
rm -rf python/build
cp -a build/native/lib "$root/libraries"
VANTREL_BUILD_DIR=$root/libraries $PY -m build --no-isolation --wheel --outdir "$root/dist" python \
  >"$root/wheel.log" 2>&1 || {
  cat "$root/wheel.log"
  exit 1
}
rm -rf "$root/libraries" python/build
wheel=$(ls "$root"/dist/vantrel-*.whl)
echo "$wheel"
$PY -m venv --system-site-packages "$root/venv-wheel"
"$root/venv-wheel/bin/pip" install --no-index -q "$wheel"

# What the installed extension loads: every Vantrel library from its own folder.
site=$("$root/venv-wheel/bin/python" -c 'import os, vantrel; print(os.path.dirname(vantrel.__file__))')
for f in "$site"/_native*.so "$site"/libvantrel_ext.so* "$site"/libvantrel.so* "$site"/libcorvane.so*; do
  runpath=$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  if [ "$runpath" != '$ORIGIN' ]; then
    echo "check-python: $f has RUNPATH '$runpath', expected \$ORIGIN"
    exit 1
  fi
done
if env -u LD_LIBRARY_PATH ldd "$site"/_native*.so | grep -E 'vantrel|corvane' | grep -v "=> $site/"; then
  echo "check-python: the extension loads a Vantrel library from outside the package"
  exit 1
fi

run_tests() { # name venv
  echo "=== python: tests ($1)"
  local rc=0
  (cd "$root" && env -u LD_LIBRARY_PATH -u VANTREL_BUILD_DIR "$2/bin/python" -m pytest -p no:cacheprovider -q -rs \
    -W ignore::DeprecationWarning "$repo/python/tests") || rc=$?
  if [ "$rc" -eq 5 ]; then
    echo "check-python: no tests ran ($1)"
    exit 1
  fi
  [ "$rc" -eq 0 ] || exit "$rc"
}
run_tests "pip install" "$root/venv-pip"
run_tests wheel "$root/venv-wheel"
