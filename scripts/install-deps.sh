#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# libsdl2-dev for the window natively; Xvfb, xdotool, x11-apps, ImageMagick and
# python3 for the screen test in a real X server; fonts-dejavu-core for the
# host's text.
for p in cmake g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libpng-dev libgif-dev \
         libstb-dev g++-mingw-w64-i686-posix wine wine32:i386 clang-format libsdl2-dev xvfb \
         xdotool x11-apps imagemagick python3 fonts-dejavu-core; do
  have "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "run as root to install: ${need[*]}" >&2; exit 1; }
  dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
