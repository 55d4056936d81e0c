#!/usr/bin/env bash
# Builds the Debian packages of debian/ (libvantrel1, libcorvane1,
# libvantrel-ext1, libvantrel-dev, vantrel-tools, gstreamer1.0-vantrel) from a
# copy of the tree, has
# lintian --pedantic check them (any tag fails), unpacks them into a throw-away
# root with dpkg -x and builds the consumers in tests/consumer/ (the extended
# API's too) against that root,
# with the CMake package and with pkg-config, and runs it and the tool; the
# packaged tool's demo must give the native build's bytes; gst-inspect-1.0 and a
# pipeline load the packaged plugin from that root as GStreamer's system folder
# (GST_PLUGIN_PATH unset, a registry of its own).
# Usage: scripts/check-debian.sh   (work folder: build/debian; about a minute
# on 15 cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/debian
rm -rf "$work"
mkdir -p "$work/src"

say() { echo "=== debian: $*"; }

# The files of the worktree (tracked, or new and not ignored): the package build writes
# its own folders (obj-*, debian/tmp, ...) beside the sources.
say "package build"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$work/src"
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=${JOBS:-6}" dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) || {
  tail -n 40 "$work/build.log"; echo "FAIL: dpkg-buildpackage (log: $work/build.log)"; exit 1
}
changes=$(ls "$work"/vantrel_*.changes)
ls "$work"/*.deb | sed 's|.*/|  |'

say "lintian --pedantic"
lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$changes"
echo "lintian: no tags"

say "consumer against the unpacked packages"
sysroot=$work/root
for deb in "$work"/*.deb; do dpkg -x "$deb" "$sysroot"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$sysroot/usr/lib/$multiarch
for f in libvantrel.so.1 libcorvane.so.1 libvantrel_ext.so.1; do
  soname=$(readelf -d "$libdir/$f" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$f" ] || { echo "FAIL: $f has SONAME '$soname'"; exit 1; }
done

cmake -S tests/consumer -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$sysroot/usr" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
PKG_CONFIG_LIBDIR="$libdir/pkgconfig" \
  cmake -S tests/consumer -B "$work/consumer-pc" -G Ninja -DVANTREL_CONSUMER_PKGCONFIG=ON >/dev/null
cmake --build "$work/consumer-pc" >/dev/null
for kind in cmake pc; do
  exe=$work/consumer-$kind/vantrel_consumer
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(lib\(vantrel\|corvane\)[^]]*\)\]/\1/p' | sort | tr '\n' ' ')
  [ "$needed" = "libcorvane.so.1 libvantrel.so.1 " ] || { echo "FAIL: $exe needs '$needed'"; exit 1; }
  LD_LIBRARY_PATH="$libdir" "$exe"
  echo "consumer ($kind): ok, needs $needed"
  exe=$work/consumer-$kind/vantrel_ext_consumer
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(lib\(vantrel\|corvane\)[^]]*\)\]/\1/p' | sort | tr '\n' ' ')
  # The extended library by its SONAME, and not the seven exports' library.
  case " $needed" in *" libvantrel_ext.so.1 "*) ;; *) echo "FAIL: $exe needs '$needed'"; exit 1 ;; esac
  case " $needed" in *" libvantrel.so.1 "*) echo "FAIL: $exe needs '$needed'"; exit 1 ;; esac
  LD_LIBRARY_PATH="$libdir" "$exe"
  echo "ext consumer ($kind): ok, needs $needed"
done
LD_LIBRARY_PATH="$libdir" "$sysroot/usr/bin/vantrel" --help | head -n 1

# The packages are built with Debian's flags (-O2, hardening): the bytes
# must be the native preset's.  The tool's demo runs every operation.
if [ -x build/native/bin/vantrel ]; then
  say "the packaged tool's demo against the native build's"
  LD_LIBRARY_PATH="$libdir" "$sysroot/usr/bin/vantrel" demo "$work/demo-package" >/dev/null
  build/native/bin/vantrel demo "$work/demo-native" >/dev/null
  diff -r "$work/demo-native" "$work/demo-package" && echo "demo: the same bytes"
else
  echo "(no build/native: the demo comparison is left out)"
fi

# The packaged plugin where the package puts it, found as an installed one:
# the root's plugin folder stands for the system's (GST_PLUGIN_SYSTEM_PATH),
# nothing from GST_PLUGIN_PATH or the user's registry; its extended library
# is the packaged one (no RUNPATH).
say "gst-inspect-1.0 vantrel, the packaged plugin"
plugin=$libdir/gstreamer-1.0/libgstvantrel.so
[ -f "$plugin" ] || { echo "FAIL: no $plugin"; exit 1; }
if readelf -d "$plugin" | grep -q 'R\(UN\)\?PATH'; then echo "FAIL: $plugin has a RUNPATH"; exit 1; fi
needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(lib\(vantrel\|corvane\)[^]]*\)\]/\1/p' | sort | tr '\n' ' ')
[ "$needed" = "libvantrel_ext.so.1 " ] || { echo "FAIL: $plugin needs '$needed'"; exit 1; }
# The package's dependencies as ${shlibs:Depends} made them.
dpkg-deb -f "$work"/gstreamer1.0-vantrel_*.deb Depends | tr ',' '\n' | sed 's/^ */  /'
dpkg-deb -f "$work"/gstreamer1.0-vantrel_*.deb Depends | grep -q 'libvantrel-ext1 (>=' || {
  echo "FAIL: gstreamer1.0-vantrel does not depend on libvantrel-ext1"; exit 1
}
gst_work=$(mktemp -d)
trap 'rm -rf "$gst_work"' EXIT
# gst_run REGISTRY SYSTEM_PLUGIN_PATH command...
gst_run() {
  local registry=$1 system=$2
  shift 2
  env -u GST_PLUGIN_PATH -u GST_PLUGIN_PATH_1_0 GST_REGISTRY="$gst_work/$registry.bin" \
    GST_PLUGIN_SYSTEM_PATH_1_0="$system" LD_LIBRARY_PATH="$libdir" "$@"
}
gst_run alone "$libdir/gstreamer-1.0" gst-inspect-1.0 vantrel >"$gst_work/inspect.txt" 2>"$gst_work/inspect.err"
if [ -s "$gst_work/inspect.err" ] || ! grep -q '3 elements' "$gst_work/inspect.txt" ||
  ! grep -q "Filename  *$plugin\$" "$gst_work/inspect.txt"; then
  cat "$gst_work/inspect.txt" "$gst_work/inspect.err"
  echo "FAIL: gst-inspect-1.0 does not load the packaged plugin cleanly"
  exit 1
fi
sed -n '/^Plugin Details/,/^ *Origin URL/p' "$gst_work/inspect.txt"
grep -E '^ *vantrel[a-z]+:' "$gst_work/inspect.txt"
# The three elements in pipelines, with the system's own plugins beside the
# packaged one.
both=$libdir/gstreamer-1.0:/usr/lib/$multiarch/gstreamer-1.0
gst_run both "$both" gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=320,height=240 ! \
  vantrelscale ! video/x-raw,width=160,height=120 ! vantrelconvert ! video/x-raw,format=BGRx ! fakesink
gst_run both "$both" gst-launch-1.0 -q audiotestsrc num-buffers=3 ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! \
  vantrelaudioresample ! audio/x-raw,rate=48000 ! fakesink
echo "plugin: loaded from the package's folder, its elements run"
