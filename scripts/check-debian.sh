#!/usr/bin/env bash
# Builds the Debian packages of debian/ (libvantrel1, libcorvane1,
# libvantrel-ext1, libvantrel-dev, vantrel-tools) from a copy of the tree, has
# lintian --pedantic check them (any tag fails), unpacks them into a throw-away
# root with dpkg -x and builds the consumers in tests/consumer/ (the extended
# API's too) against that root,
# with the CMake package and with pkg-config, and runs it and the tool; the
# packaged tool's demo must give the native build's bytes.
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
