#!/usr/bin/env bash
# Installs every package the builds, tests, benchmarks and the Wine run need on
# Debian 12. Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  cmake make g++ pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 libpulse0:i386
  libxrandr2:i386 libxcursor1:i386 libxi6:i386 libxext6:i386 libxrender1:i386 libxxf86vm1:i386
  libxinerama1:i386 libxcomposite1:i386 libfontconfig1:i386
  xvfb xdotool x11-utils x11-xserver-utils imagemagick
  pulseaudio pulseaudio-utils libpulse-dev libsdl2-dev libx11-dev libxext-dev
  libosmesa6-dev libgl1-mesa-dri libglu1-mesa-dev
  libxmp-dev xmp openmpt123
  clang libclang-rt-14-dev clangd clang-format jq
  zip help2man
  time sox ffmpeg libavformat-dev libavcodec-dev libswscale-dev libavutil-dev fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  name=${p%%:*}
  arch=${p#*:}; [ "$arch" = "$p" ] && arch=""
  q=$name; [ -n "$arch" ] && q="$name:$arch"
  if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
