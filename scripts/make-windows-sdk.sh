#!/usr/bin/env bash
# Builds the Windows SDK archive in one command:
#   vantrel-sdk-<version>-win32.zip, holding
#   bin/      Vantrel.dll, Corvane.dll
#   include/  vantrel.h, corvane.h
#   lib/      Vantrel.def, Corvane.def (import side: decorated stdcall names,
#             undecorated DLL names), libvantrel.dll.a, libcorvane.dll.a
#             (MinGW), Vantrel.lib, Corvane.lib (Microsoft toolchain, made
#             with llvm-dlltool), cmake/Vantrel/ and pkgconfig/vantrel.pc
#   share/doc/Vantrel/  docs/api.md and examples/ (a CMake project of the
#             example hosts against the SDK)
#   README.txt
# Usage: scripts/make-windows-sdk.sh [OUTDIR]   (default build/sdk/dist)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build/sdk/dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$root/build/sdk/windows
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vantrel-sdk-$version-win32
stage=$out/$name

command -v llvm-dlltool >/dev/null || { echo "llvm-dlltool is missing (Debian package llvm)"; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" >/dev/null
rm -rf "$stage" "$out/$name.zip"
cmake --install "$build" --prefix "$stage" >/dev/null

# Nothing missing, and the import libraries say what a linker will make of them.
for f in bin/Vantrel.dll bin/Corvane.dll include/vantrel.h include/corvane.h lib/Vantrel.def lib/Corvane.def \
         lib/libvantrel.dll.a lib/libcorvane.dll.a lib/Vantrel.lib lib/Corvane.lib \
         lib/cmake/Vantrel/VantrelConfig.cmake lib/pkgconfig/vantrel.pc share/doc/Vantrel/docs/api.md \
         share/doc/Vantrel/examples/CMakeLists.txt; do
  [ -f "$stage/$f" ] || { echo "missing from the SDK: $f"; exit 1; }
done
# Microsoft-style: symbol _Name@n, import name type "undecorate" (the loader
# looks up Name); MinGW: the import names themselves.
for lib in Vantrel Corvane; do
  types=$(llvm-readobj "$stage/lib/$lib.lib" | sed -n 's/^Name type: //p' | sort -u)
  [ "$types" = undecorate ] || { echo "$lib.lib: import name types '$types', expected undecorate"; exit 1; }
done
if i686-w64-mingw32-objdump -s -j .idata\$6 "$stage/lib/libvantrel.dll.a" | grep -q '@'; then
  echo "libvantrel.dll.a imports decorated names"; exit 1
fi

cat >"$stage/README.txt" <<EOF2
Vantrel $version for 32-bit Windows (x86)

bin\Vantrel.dll, bin\Corvane.dll   ship both beside your executable
include\vantrel.h                  the API (every export is __stdcall)
lib\Vantrel.lib, lib\Corvane.lib   import libraries for the Microsoft toolchain
lib\libvantrel.dll.a, libcorvane.dll.a   import libraries for MinGW (-lvantrel)
lib\Vantrel.def, lib\Corvane.def   the exports: decorated for the linker,
                                   undecorated in the DLL (dlltool -k)
lib\cmake\Vantrel                  find_package(Vantrel) -> Vantrel::vantrel
lib\pkgconfig\vantrel.pc           pkg-config --cflags --libs vantrel
share\doc\Vantrel\docs\api.md       result codes, frame layouts, audio latency,
                                   threading rules
share\doc\Vantrel\examples          an example host in C for each operation
EOF2
sed -i 's/$/\r/' "$stage/README.txt"
(cd "$out" && zip -qr "$name.zip" "$name")
echo "$out/$name.zip"
