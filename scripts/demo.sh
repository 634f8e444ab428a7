#!/usr/bin/env bash
# Builds the runner and plays a game through the plug-in: the demo, or the
# game that --game NAME picks. Headless by default: the last frame goes to
# out/last.png and the whole run to out/run.gif. With --window it plays in a
# window from the keyboard (the demo: arrows steer, Space fires, Esc or
# closing the window ends it), paced by the real clock. --win32 plays the
# win32 build under Wine instead of the native one; the native kxgif then
# turns the frames it wrote into out/run.gif. Other arguments go to the
# runner (--frames N, --depth D, --speed S, --overlay, --no-gif, --strict ...).
set -euo pipefail
cd "$(dirname "$0")/.."
win32=no
# The demo unless a game is named: kxrun's first game is not the same on
# both targets, which run their files' static initialisers in other orders.
args=(--game demo)
for a in "$@"; do
  if [ "$a" = --win32 ]; then
    win32=yes
  elif [ "$a" = --game ] || [ "$a" = --script ]; then
    args=("${args[@]:2}" "$a")
  else
    args+=("$a")
  fi
done
./scripts/install-deps.sh
cmake --preset native-release >/dev/null
if [ $win32 = yes ]; then
  cmake --build --preset native-release --target kxgif -j "$(nproc)"
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target kxrun -j "$(nproc)"
  mkdir -p out
  rm -f out/run.frames out/run.gif
  WINEDEBUG=${WINEDEBUG:--all} wine ./build/win32/bin/kxrun.exe --out out "${args[@]}"
  if [ -f out/run.frames ]; then
    ./build/native-release/bin/kxgif out/run.frames out/run.gif
    rm out/run.frames
  fi
else
  cmake --build --preset native-release --target kxrun -j "$(nproc)"
  ./build/native-release/bin/kxrun --out out "${args[@]}"
fi
