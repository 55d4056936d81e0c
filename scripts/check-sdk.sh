#!/usr/bin/env bash
# Installs the library into throw-away prefixes and builds the consumer in
# tests/consumer/ against them, as a host would:
#   native:  find_package(Vantrel) and pkg-config, run;
#   Windows: both SDK archives of scripts/make-windows-sdk.sh (win32 and
#            win64), unpacked, with find_package and pkg-config through the
#            matching MinGW toolchain, run under Wine; each archive's
#            Microsoft-style import libraries link a host made with clang and
#            lld-link, also run under Wine.
# Usage: scripts/check-sdk.sh   (work folder: build/sdk)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/sdk
rm -rf "$work/prefix-native" "$work/consumer-"* "$work/win-sdk"
mkdir -p "$work"

say() { echo "=== sdk: $*"; }

# Native: a lean build of the library alone, installed with --prefix.
say "native build and install"
cmake -S . -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF \
  -DVANTREL_BUILD_BENCH=OFF -DVANTREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$work/native" >/dev/null
cmake --install "$work/native" --prefix "$work/prefix-native" >/dev/null

say "native consumer, find_package"
cmake -S tests/consumer -B "$work/consumer-native-cmake" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix-native" >/dev/null
cmake --build "$work/consumer-native-cmake" >/dev/null
"$work/consumer-native-cmake/vantrel_consumer"
"$work/consumer-native-cmake/vantrel_ext_consumer"

# The installed example hosts, as their own project.  An operation this
# build does not have yet answers RESULT_UNSUPPORTED: reported, not failed.
run_examples() { # folder [runner]
  local dir=$1 e output; shift
  for e in host resample rgb audio ext_convert ext_rotate ext_repack ext_scale; do
    if output=$("$@" "$dir/vantrel_example_$e"* 2>&1); then
      echo "example $e: ok"
    elif printf '%s\n' "$output" | grep -q "not available for these frames in this build"; then
      echo "example $e: skipped, not in this build"
    else
      printf '%s\n' "$output"; echo "FAIL: example $e"; return 1
    fi
  done
}
say "native examples, from the installed sources"
cmake -S "$work/prefix-native/share/doc/Vantrel/examples" -B "$work/consumer-native-examples" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix-native" -DVANTREL_REQUIRE_PLAYER=ON >/dev/null
cmake --build "$work/consumer-native-examples" >/dev/null
run_examples "$work/consumer-native-examples"
# The player among them, on a short clip, headless.
ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.5 -f lavfi \
  -i sine=sample_rate=44100:duration=0.5 -c:v libx264 -preset ultrafast -c:a aac "$work/player-clip.mp4"
if ! output=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/player-audio.raw" \
     "$work/consumer-native-examples/player/vantrel-player" --quiet "$work/player-clip.mp4" 2>&1); then
  printf '%s\n' "$output"; echo "FAIL: vantrel-player built from the installed sources"; exit 1
fi
echo "example player: ok"

say "native consumer, pkg-config"
PKG_CONFIG_LIBDIR="$work/prefix-native/lib/pkgconfig" \
  cmake -S tests/consumer -B "$work/consumer-native-pc" -G Ninja -DVANTREL_CONSUMER_PKGCONFIG=ON >/dev/null
cmake --build "$work/consumer-native-pc" >/dev/null
"$work/consumer-native-pc/vantrel_consumer"
"$work/consumer-native-pc/vantrel_ext_consumer"

# Windows: the SDK archives, unpacked where a host developer would put them.
say "Windows SDK archives"
./scripts/make-windows-sdk.sh "$work/win-sdk" >/dev/null

export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
# A persistent wineserver spares every run Wine's start-up; the first run
# fills the prefix (a 64-bit one, which runs 32-bit programs as well).
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

# The exe must import the undecorated names, be of the SDK's machine, and
# run with the DLLs beside it.
check_windows_exe() { # exe
  local exe=$1 imports format
  format=$("$objdump" -f "$exe" | sed -n 's/.*file format //p')
  [ "$format" = "$machine" ] || { echo "$exe is $format, expected $machine"; return 1; }
  imports=$("$objdump" -p "$exe" | sed -n '/DLL Name: Vantrel.dll/,/^$/p;/DLL Name: Corvane.dll/,/^$/p')
  if printf '%s\n' "$imports" | grep -q '@'; then
    echo "decorated import names in $exe:"; printf '%s\n' "$imports"; return 1
  fi
  printf '%s\n' "$imports" | grep -q 'Vantrel_YUVClip' || { echo "no Vantrel import in $exe"; return 1; }
  cp "$sdk"/bin/Vantrel.dll "$sdk"/bin/Corvane.dll "$(dirname "$exe")"
  wine "$exe" || { echo "FAIL: $exe exited with $? under Wine"; return 1; }
}
# The same for a host of the extended API: plain cdecl names from VantrelExt.dll.
check_windows_ext_exe() { # exe
  local exe=$1 imports format
  format=$("$objdump" -f "$exe" | sed -n 's/.*file format //p')
  [ "$format" = "$machine" ] || { echo "$exe is $format, expected $machine"; return 1; }
  imports=$("$objdump" -p "$exe" | sed -n '/DLL Name: VantrelExt.dll/,/^$/p')
  if printf '%s\n' "$imports" | grep -q '@'; then
    echo "decorated import names in $exe:"; printf '%s\n' "$imports"; return 1
  fi
  printf '%s\n' "$imports" | grep -q 'vantrel_convert' || { echo "no VantrelExt import in $exe"; return 1; }
  cp "$sdk"/bin/VantrelExt.dll "$sdk"/bin/Corvane.dll "$(dirname "$exe")"
  wine "$exe" || { echo "FAIL: $exe exited with $? under Wine"; return 1; }
}

for target in win32 win64; do
  case $target in
    win32) toolchain=$root/cmake/toolchain-mingw32.cmake objdump=i686-w64-mingw32-objdump machine=pei-i386
           msvc_machine=x86 ;;
    win64) toolchain=$root/cmake/toolchain-mingw64.cmake objdump=x86_64-w64-mingw32-objdump
           machine=pei-x86-64 msvc_machine=x64 ;;
  esac
  archive=$(ls "$work"/win-sdk/vantrel-sdk-*-$target.zip)
  mkdir -p "$work/win-sdk/unpacked"
  (cd "$work/win-sdk/unpacked" && unzip -q "$archive")
  sdk=$(ls -d "$work"/win-sdk/unpacked/vantrel-sdk-*-$target)

  say "$target consumer, find_package"
  cmake -S tests/consumer -B "$work/consumer-$target-cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVantrel_DIR="$sdk/lib/cmake/Vantrel" >/dev/null
  cmake --build "$work/consumer-$target-cmake" >/dev/null
  check_windows_exe "$work/consumer-$target-cmake/vantrel_consumer.exe"
  check_windows_ext_exe "$work/consumer-$target-cmake/vantrel_ext_consumer.exe"

  say "$target consumer, pkg-config"
  PKG_CONFIG_LIBDIR="$sdk/lib/pkgconfig" \
    cmake -S tests/consumer -B "$work/consumer-$target-pc" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVANTREL_CONSUMER_PKGCONFIG=ON >/dev/null
  cmake --build "$work/consumer-$target-pc" >/dev/null
  check_windows_exe "$work/consumer-$target-pc/vantrel_consumer.exe"
  check_windows_ext_exe "$work/consumer-$target-pc/vantrel_ext_consumer.exe"

  say "$target examples, from the SDK's sources"
  cmake -S "$sdk/share/doc/Vantrel/examples" -B "$work/consumer-$target-examples" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVantrel_DIR="$sdk/lib/cmake/Vantrel" >/dev/null
  cmake --build "$work/consumer-$target-examples" >/dev/null
  cp "$sdk"/bin/Vantrel.dll "$sdk"/bin/VantrelExt.dll "$sdk"/bin/Corvane.dll "$work/consumer-$target-examples"
  run_examples "$work/consumer-$target-examples" wine

  say "$target Microsoft-style import libraries: clang + lld-link host"
  "$root/tests/consumer/msvc/build-msvc-host.sh" "$sdk" "$work/consumer-$target-msvc" "$msvc_machine"
  check_windows_exe "$work/consumer-$target-msvc/msvc_host.exe"
  check_windows_ext_exe "$work/consumer-$target-msvc/msvc_ext_host.exe"
done
say "all checks passed"
