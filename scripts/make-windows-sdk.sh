#!/usr/bin/env bash
# Builds the Windows SDK archives in one command, one for each kind of host
# process:
#   vantrel-sdk-<version>-win32.zip  32-bit x86 DLLs (__stdcall exports)
#   vantrel-sdk-<version>-win64.zip  64-bit x86-64 DLLs
# each holding
#   bin/      Vantrel.dll, Corvane.dll, VantrelExt.dll (the extended API, cdecl)
#   include/  vantrel.h, corvane.h, vantrel_ext.h
#   lib/      Vantrel.def, Corvane.def (win32: decorated stdcall names for
#             the linker, undecorated DLL names; win64: the plain names),
#             libvantrel.dll.a, libcorvane.dll.a (MinGW), Vantrel.lib,
#             Corvane.lib (Microsoft toolchain, made with llvm-dlltool),
#             VantrelExt.def, libvantrel_ext.dll.a, VantrelExt.lib (plain
#             cdecl names on both targets), cmake/Vantrel/ and
#             pkgconfig/vantrel.pc, vantrel_ext.pc
#   share/doc/Vantrel/  docs/api.md and examples/ (a CMake project of the
#             example hosts against the SDK)
#   README.txt
# Usage: scripts/make-windows-sdk.sh [OUTDIR] [win32|win64]...
#        (default build/sdk/dist, both archives)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build/sdk/dist}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win32 win64)
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
command -v llvm-dlltool >/dev/null || { echo "llvm-dlltool is missing (Debian package llvm)"; exit 1; }

make_sdk() { # win32|win64
  local target=$1 toolchain objdump lib types process expected_types
  case $target in
    win32) toolchain=mingw32 objdump=i686-w64-mingw32-objdump process="32-bit Windows (x86)"
           expected_types=undecorate ;;
    win64) toolchain=mingw64 objdump=x86_64-w64-mingw32-objdump process="64-bit Windows (x64)"
           expected_types=name ;;
    *) echo "unknown target $target"; exit 2 ;;
  esac
  local build=$root/build/sdk/$target name=vantrel-sdk-$version-$target
  local stage=$out/$name
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF \
    -DVANTREL_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$build" >/dev/null
  rm -rf "$stage" "$out/$name.zip"
  cmake --install "$build" --prefix "$stage" >/dev/null

  # Nothing missing, and the import libraries say what a linker will make of them.
  for f in bin/Vantrel.dll bin/Corvane.dll include/vantrel.h include/corvane.h lib/Vantrel.def lib/Corvane.def \
           lib/libvantrel.dll.a lib/libcorvane.dll.a lib/Vantrel.lib lib/Corvane.lib \
           lib/cmake/Vantrel/VantrelConfig.cmake lib/pkgconfig/vantrel.pc share/doc/Vantrel/docs/api.md \
           share/doc/Vantrel/examples/CMakeLists.txt bin/VantrelExt.dll include/vantrel_ext.h lib/VantrelExt.def \
           lib/libvantrel_ext.dll.a lib/VantrelExt.lib lib/cmake/Vantrel/VantrelExt.cmake \
           lib/pkgconfig/vantrel_ext.pc; do
    [ -f "$stage/$f" ] || { echo "missing from the SDK: $f"; exit 1; }
  done
  # Microsoft-style, 32-bit: symbol _Name@n, import name type "undecorate"
  # (the loader looks up Name); 64-bit: the name as it is.  MinGW: the
  # import names themselves, never decorated.
  for lib in Vantrel Corvane; do
    types=$(llvm-readobj "$stage/lib/$lib.lib" | sed -n 's/^Name type: //p' | sort -u)
    [ "$types" = "$expected_types" ] || { echo "$lib.lib: import name types '$types', expected $expected_types"; exit 1; }
  done
  if "$objdump" -s -j .idata\$6 "$stage/lib/libvantrel.dll.a" | grep -q '@'; then
    echo "libvantrel.dll.a imports decorated names"; exit 1
  fi
  # VantrelExt.lib: cdecl, so plain names on both targets (32-bit: symbol
  # _name, import name type "noprefix"; 64-bit: "name").
  types=$(llvm-readobj "$stage/lib/VantrelExt.lib" | sed -n 's/^Name type: //p' | sort -u)
  case $target in win32) ext_types=noprefix ;; win64) ext_types=name ;; esac
  [ "$types" = "$ext_types" ] || { echo "VantrelExt.lib: import name types '$types', expected $ext_types"; exit 1; }

  {
    echo "Vantrel $version for $process processes"
    echo
    echo "bin\\Vantrel.dll, bin\\Corvane.dll   ship both beside your executable"
    if [ "$target" = win32 ]; then
      echo "include\\vantrel.h                  the API (every export is __stdcall)"
    else
      echo "include\\vantrel.h                  the API (the x64 calling convention)"
    fi
    cat <<EOF2
bin\\VantrelExt.dll                the extended API (include\\vantrel_ext.h, cdecl):
                                   ship it with Corvane.dll when you use it
lib\\Vantrel.lib, lib\\Corvane.lib   import libraries for the Microsoft toolchain
lib\\VantrelExt.lib, libvantrel_ext.dll.a, VantrelExt.def   the same for VantrelExt.dll
lib\\libvantrel.dll.a, libcorvane.dll.a   import libraries for MinGW (-lvantrel)
EOF2
    if [ "$target" = win32 ]; then
      cat <<EOF2
lib\\Vantrel.def, lib\\Corvane.def   the exports: decorated for the linker,
                                   undecorated in the DLL (dlltool -k)
EOF2
    else
      echo "lib\\Vantrel.def, lib\\Corvane.def   the exports, undecorated, at their ordinals"
    fi
    cat <<EOF2
lib\\cmake\\Vantrel                  find_package(Vantrel) -> Vantrel::vantrel
lib\\pkgconfig\\vantrel.pc           pkg-config --cflags --libs vantrel
share\\doc\\Vantrel\\docs\\api.md       result codes, frame layouts, audio latency,
                                   threading rules
share\\doc\\Vantrel\\examples          an example host in C for each operation

A 32-bit process loads only the win32 archive's DLLs, a 64-bit process only
the win64 archive's.
EOF2
  } >"$stage/README.txt"
  sed -i 's/$/\r/' "$stage/README.txt"
  (cd "$out" && zip -qr "$name.zip" "$name")
  echo "$out/$name.zip"
}

for t in "${targets[@]}"; do make_sdk "$t"; done
