#!/usr/bin/env bash
# Builds the optimised native target and plays a game headless through the
# plug-in: the demo, or the game that --game NAME picks. The last frame goes
# to out/last.png and the whole run to out/run.gif. With --win32 the win32
# build plays it under Wine instead and the native kxgif turns the frames it
# wrote into out/run.gif. Other arguments go to the runner (--frames N,
# --depth D, --speed S, --overlay, --no-gif, --gif-frames N, --strict ...).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
win32=0
args=()
for a in "$@"; do
  if [ "$a" = --win32 ]; then win32=1; else args+=("$a"); fi
done
cmake --preset native-release >/dev/null
if [ "$win32" = 1 ]; then
  cmake --build --preset native-release --target kxgif -j "$(nproc)"
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target kxrun -j "$(nproc)"
  export WINEDEBUG=-all WINEPREFIX="$(pwd)/build/wine"
  mkdir -p "$WINEPREFIX" out
  rm -f out/run.frames out/run.gif
  wine ./build/win32/bin/kxrun.exe --out out "${args[@]}"
  if [ -f out/run.frames ]; then
    ./build/native-release/bin/kxgif out/run.frames out/run.gif
    rm out/run.frames
  fi
else
  cmake --build --preset native-release --target kxrun -j "$(nproc)"
  ./build/native-release/bin/kxrun --out out "${args[@]}"
fi
echo "the last frame: $(pwd)/out/last.png"
[ -f out/run.gif ] && echo "the whole run:  $(pwd)/out/run.gif"
exit 0
