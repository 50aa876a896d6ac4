#!/usr/bin/env bash
# Installs the Debian packages Vantiro needs to build, run and test; skips what is there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev
  libswresample-dev libavdevice-dev ffmpeg
  libsdl2-dev libcurl4-openssl-dev libssl-dev libgif-dev
  libgtest-dev googletest
  clang libclang-rt-14-dev
  yt-dlp python3 python3-pyftpdlib
  fonts-noto-cjk fonts-dejavu-core
  xvfb xauth xdotool dbus-x11 at-spi2-core
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
