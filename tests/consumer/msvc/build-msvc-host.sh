#!/usr/bin/env bash
# Links msvc_host.c (and msvc_ext_host.c) with the second toolchain (clang for the Windows MSVC
# target, lld-link) against an SDK tree's Microsoft-style import libraries.
# kernel32 comes from an import library made here with llvm-dlltool, since no
# Windows SDK is installed.  Usage: build-msvc-host.sh SDKDIR OUTDIR [x86|x64]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sdk=$1 out=$2 machine=${3:-x86}
case $machine in
  x86) triple=i686-pc-windows-msvc dlltool_machine=i386 decorate=1 ;;
  x64) triple=x86_64-pc-windows-msvc dlltool_machine=i386:x86-64 decorate=0 ;;
  *) echo "unknown machine $machine"; exit 2 ;;
esac
mkdir -p "$out"
# 32-bit stdcall symbols carry their argument bytes; x64 names are plain.
{
  echo "LIBRARY KERNEL32.dll"
  echo "EXPORTS"
  for f in ExitProcess@4 GetStdHandle@4 WriteFile@20; do
    [ "$decorate" = 1 ] && echo "    $f" || echo "    ${f%@*}"
  done
} >"$out/kernel32.def"
llvm-dlltool -m "$dlltool_machine" -k -d "$out/kernel32.def" -l "$out/kernel32.lib"
clang --target=$triple -O2 -Wall -Wextra -Werror -ffreestanding -fno-builtin \
  -fno-stack-protector -I"$sdk/include" -c "$here/msvc_host.c" -o "$out/msvc_host.obj"
lld-link /nologo /nodefaultlib /entry:hostEntry /subsystem:console /machine:$machine \
  "$out/msvc_host.obj" "$sdk/lib/Vantrel.lib" "$sdk/lib/Corvane.lib" "$out/kernel32.lib" \
  /out:"$out/msvc_host.exe"
# The extended API's host, against VantrelExt.lib.
clang --target=$triple -O2 -Wall -Wextra -Werror -ffreestanding -fno-builtin \
  -fno-stack-protector -I"$sdk/include" -c "$here/msvc_ext_host.c" -o "$out/msvc_ext_host.obj"
lld-link /nologo /nodefaultlib /entry:hostEntry /subsystem:console /machine:$machine \
  "$out/msvc_ext_host.obj" "$sdk/lib/VantrelExt.lib" "$out/kernel32.lib" /out:"$out/msvc_ext_host.exe"
