#!/usr/bin/env bash
# Builds the demo game and plays it through the plug-in. Headless by default:
# the last frame goes to out/last.png and the whole run to out/run.gif. With
# --window it plays in a window from the keyboard (arrows steer, Space fires,
# Esc or closing the window ends it), paced by the real clock. --win32 plays
# the win32 build under Wine instead of the native one. Other arguments go
# to kxrun (--frames N, --depth D, --speed FRAMESPEED, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
win32=no
args=()
for a in "$@"; do
  if [ "$a" = --win32 ]; then win32=yes; else args+=("$a"); fi
done
./scripts/install-deps.sh
if [ $win32 = yes ]; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target kxrun -j "$(nproc)"
  WINEDEBUG=${WINEDEBUG:--all} wine ./build/win32/bin/kxrun.exe --out out "${args[@]}"
else
  cmake --preset native-release >/dev/null
  cmake --build --preset native-release --target kxrun -j "$(nproc)"
  ./build/native-release/bin/kxrun --out out "${args[@]}"
fi
