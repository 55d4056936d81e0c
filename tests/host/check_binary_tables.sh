#!/usr/bin/env bash
# Checks what the built libraries show a linker and a loader: exactly the
# seven exports (undecorated, ordinals 1 to 7 on Windows), the companion's
# names imported from the companion, and no load-time constructors of ours.
# Usage: check_binary_tables.sh windows OBJDUMP MACHINE Vantrel.dll Corvane.dll
#        (MACHINE as objdump -f names it: pei-i386, pei-x86-64)
#        check_binary_tables.sh native libvantrel.so [--instrumented]
# and for the extended API's library, whose exports are the functions its
# header declares, as its .def lists them (plain names, cdecl):
#        check_binary_tables.sh windows-ext OBJDUMP MACHINE VantrelExt.dll vantrel_ext.def vantrel_ext.h
#        check_binary_tables.sh native-ext libvantrel_ext.so vantrel_ext.def vantrel_ext.h [--instrumented]
set -euo pipefail
fail=0
expect() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1
  else
    echo "ok: $1"
  fi
}
exports="Vantrel_Delete Vantrel_GetVersion Vantrel_New Vantrel_PCMResample Vantrel_YUVClip Vantrel_YUVResample Vantrel_YUVToRGB"

case $1 in
windows)
  objdump=$2 machine=$3 dll=$4 companion=$5
  for f in "$dll" "$companion"; do
    format=$("$objdump" -f "$f" | sed -n 's/.*file format //p')
    expect "$(basename "$f") is $machine" "$machine" "$format"
  done
  table=$("$objdump" -p "$dll")
  # "[Ordinal/Name Pointer] Table" rows: [ i] Name, in name order; the
  # ordinal of row i is base + index-into-address-table, read from the
  # export address table below.
  names=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^[[:space:]]+\[ *[0-9]+\]' | grep -oE '[^ ]+$' | tr '\n' ' ' | sed 's/ $//')
  expect "Vantrel.dll exports exactly the seven names" "$exports" "$names"
  ordinals=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -oE '\[ *[0-9]+\]' | tr -d '[] ' | awk '{printf "%s ", $1+1}' | sed 's/ $//')
  expect "ordinals 1 to 7 in alphabetical order" "1 2 3 4 5 6 7" "$ordinals"
  base=$(printf '%s\n' "$table" | grep -oE 'Ordinal Base [0-9]+' | grep -oE '[0-9]+$')
  expect "ordinal base" "1" "$base"
  decorated=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -c '@' || true)
  expect "no decorated export names" "0" "$decorated"
  imports=$(printf '%s\n' "$table" | sed -n '/DLL Name: Corvane.dll/,/^$/p' | grep -oE 'ZT_[A-Za-z_]+(@[0-9]+)?' | sort | tr '\n' ' ' | sed 's/ $//')
  expect "imports the companion's four names from Corvane.dll" "ZT_Aligned_Free ZT_Aligned_Malloc ZT_MemoryCopy ZT_ZeroMemory" "$imports"
  # Windows' own DLLs and each other, nothing a host would have to ship.
  for f in "$dll" "$companion"; do
    others=$("$objdump" -p "$f" | grep 'DLL Name:' | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
    for d in $others; do
      case $d in Corvane.dll|KERNEL32.dll|msvcrt.dll|USER32.dll|ADVAPI32.dll) ;; *) echo "FAIL: $(basename "$f") depends on $d"; fail=1 ;; esac
    done
    echo "ok: $(basename "$f") depends on: $others"
  done
  if [ "$machine" = pei-x86-64 ]; then
    # 64-bit Windows keeps the stack 16-byte aligned and GCC cannot realign
    # it there: an aligned 32-byte move against the stack faults at random.
    aligned=$("$objdump" -d "$dll" | grep -E 'vmov(aps|apd|dqa)[[:space:]].*ymm' | grep -cE '\(%r[sb]p' || true)
    expect "no aligned 32-byte stack moves in Vantrel.dll" "0" "$aligned"
  fi
  cnames=$("$objdump" -p "$companion" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^[[:space:]]+\[ *[0-9]+\]' | grep -oE '[^ ]+$' | tr '\n' ' ' | sed 's/ $//')
  expect "Corvane.dll exports the four names" "ZT_Aligned_Free ZT_Aligned_Malloc ZT_MemoryCopy ZT_ZeroMemory" "$cnames"
  ;;
native)
  so=$2
  names=$(nm -D --defined-only "$so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
  expect "libvantrel.so exports exactly the seven names" "$exports" "$names"
  undefined=$(nm -D --undefined-only "$so" | grep -oE 'ZT_[A-Za-z_]+' | sort -u | tr '\n' ' ' | sed 's/ $//')
  expect "the companion's four names bound at run time" "ZT_Aligned_Free ZT_Aligned_Malloc ZT_MemoryCopy ZT_ZeroMemory" "$undefined"
  soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  expect "SONAME" "libvantrel.so.1" "$soname"
  needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(libcorvane[^]]*\)\]/\1/p')
  expect "the companion needed by its SONAME" "libcorvane.so.1" "$needed"
  # One entry is the C runtime's own frame_dummy; any more would be ours.
  # Sanitizers add constructors of their own, so the check needs a plain build.
  if [ "${3:-}" != "--instrumented" ]; then
    initsz=$(readelf -d "$so" | awk '/INIT_ARRAYSZ/ {print $3}')
    expect "no load-time constructors" "8" "${initsz:-8}"
  fi
  ;;
windows-ext|native-ext)
  if [ "$1" = windows-ext ]; then objdump=$2 machine=$3 lib=$4 def=$5 header=$6; else lib=$2 def=$3 header=$4; fi
  listed=$(sed -n '/^EXPORTS/,$p' "$def" | grep -oE '^[[:space:]]+[a-z_0-9]+' | tr -d ' ' | sort | tr '\n' ' ' | sed 's/ $//')
  declared=$(grep -oE '\bvantrel_[a-z_0-9]+\(' "$header" | tr -d '(' | sort -u | tr '\n' ' ' | sed 's/ $//')
  expect "the .def lists what the header declares" "$declared" "$listed"
  if [ "$1" = windows-ext ]; then
    format=$("$objdump" -f "$lib" | sed -n 's/.*file format //p')
    expect "$(basename "$lib") is $machine" "$machine" "$format"
    table=$("$objdump" -p "$lib")
    names=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^[[:space:]]+\[ *[0-9]+\]' | grep -oE '[^ ]+$' | sort | tr '\n' ' ' | sed 's/ $//')
    expect "$(basename "$lib") exports exactly the header's functions, undecorated" "$listed" "$names"
    others=$(printf '%s\n' "$table" | grep 'DLL Name:' | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
    for d in $others; do
      case $d in Corvane.dll|KERNEL32.dll|msvcrt.dll|USER32.dll|ADVAPI32.dll) ;; *) echo "FAIL: $(basename "$lib") depends on $d"; fail=1 ;; esac
    done
    echo "ok: $(basename "$lib") depends on: $others"
    if [ "$machine" = pei-x86-64 ]; then
      aligned=$("$objdump" -d "$lib" | grep -E 'vmov(aps|apd|dqa)[[:space:]].*ymm' | grep -cE '\(%r[sb]p' || true)
      expect "no aligned 32-byte stack moves in $(basename "$lib")" "0" "$aligned"
    fi
  else
    names=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
    expect "$(basename "$lib") exports exactly the header's functions" "$listed" "$names"
    soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    expect "SONAME" "libvantrel_ext.so.1" "$soname"
    if [ "${5:-}" != "--instrumented" ]; then
      initsz=$(readelf -d "$lib" | awk '/INIT_ARRAYSZ/ {print $3}')
      expect "no load-time constructors" "8" "${initsz:-8}"
    fi
  fi
  ;;
*) echo "usage: $0 windows OBJDUMP MACHINE DLL COMPANION | native SO | windows-ext ... | native-ext ..."; exit 2 ;;
esac
exit $fail
