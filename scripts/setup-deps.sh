#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12.  Idempotent: when
# every package is present it installs nothing and takes a moment.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  pkg-config valgrind
  g++-mingw-w64-i686 wine wine32:i386
  g++-mingw-w64-x86-64 wine64
  g++-aarch64-linux-gnu qemu-user
  libsndfile1-dev libpng-dev
  libyuv-dev libswscale-dev libsamplerate0-dev libspeexdsp-dev libsoxr-dev
  ffmpeg gnuplot-nox llvm lld
  zip unzip python3
  libsdl2-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  xvfb x11-apps x11-utils xdotool imagemagick
  debhelper dpkg-dev lintian fakeroot
  clang-format
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  python3-gi gir1.2-gstreamer-1.0 gir1.2-gst-plugins-base-1.0
  python3-dev python3-venv pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-setuptools
  python3-wheel python3-build python3-av python3-pil python3-opencv python3-dask python3-distributed patchelf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
