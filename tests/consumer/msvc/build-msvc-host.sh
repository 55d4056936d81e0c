#!/usr/bin/env bash
# Links msvc_host.c with the second toolchain (clang for i686-pc-windows-msvc,
# lld-link) against an SDK tree's Microsoft-style import libraries.  kernel32
# comes from an import library made here with llvm-dlltool, since no Windows
# SDK is installed.  Usage: build-msvc-host.sh SDKDIR OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sdk=$1 out=$2
mkdir -p "$out"
cat >"$out/kernel32.def" <<'DEF'
LIBRARY KERNEL32.dll
EXPORTS
    ExitProcess@4
    GetStdHandle@4
    WriteFile@20
DEF
llvm-dlltool -m i386 -k -d "$out/kernel32.def" -l "$out/kernel32.lib"
clang --target=i686-pc-windows-msvc -O2 -Wall -Wextra -Werror -ffreestanding -fno-builtin \
  -fno-stack-protector -I"$sdk/include" -c "$here/msvc_host.c" -o "$out/msvc_host.obj"
lld-link /nologo /nodefaultlib /entry:hostEntry /subsystem:console /machine:x86 \
  "$out/msvc_host.obj" "$sdk/lib/Vantrel.lib" "$sdk/lib/Corvane.lib" "$out/kernel32.lib" \
  /out:"$out/msvc_host.exe"
