#!/usr/bin/env bash
# Builds the runner and plays a game through the plug-in: the demo, the
# game that --game NAME picks, or the script that --script FILE.bas names.
# Headless by default: the last frame goes to out/last.png and the whole run
# to out/run.gif (--out DIR for another folder). With --window it plays in a
# window from the keyboard (the demo: arrows steer, Space fires, Esc or
# closing the window ends it), paced by the real clock. --win32 plays the
# win32 build under Wine instead of the native one; the native kxgif then
# turns the frames it wrote into DIR/run.gif.
# Other arguments go to the runner (--frames N, --depth D, --speed S,
# --overlay, --no-gif, --strict ...). With KX_DEMO_PRINT set it only prints
# the commands that would build and play, on the standard error.
set -euo pipefail
win32=no
out=out
game=no
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --win32) win32=yes ;;
    --out)
      [ $# -ge 2 ] || { echo "demo.sh: --out needs a folder" >&2; exit 2; }
      out=$(realpath -m -- "$2")  # from where the script was called
      shift
      ;;
    --script)
      [ $# -ge 2 ] || { echo "demo.sh: --script needs a file" >&2; exit 2; }
      args+=(--script "$(realpath -m -- "$2")")  # from where the script was called
      game=yes
      shift
      ;;
    *)
      if [ "$1" = --game ]; then game=yes; fi
      args+=("$1")
      ;;
  esac
  shift
done
# The demo unless a game is named: kxrun's first game is not the same on
# both targets, which run their files' static initialisers in other orders.
if [ $game = no ]; then args=(--game demo "${args[@]}"); fi
cd "$(dirname "$0")/.."

step() {
  if [ -n "${KX_DEMO_PRINT:-}" ]; then
    echo "$*" >&2
  else
    "$@"
  fi
}

step ./scripts/install-deps.sh
step cmake --preset native-release >/dev/null
if [ $win32 = yes ]; then
  step cmake --build --preset native-release --target kxgif -j "$(nproc)"
  step cmake --preset win32 >/dev/null
  step cmake --build --preset win32 --target kxrun -j "$(nproc)"
  step mkdir -p "$out"
  step rm -f "$out/run.frames" "$out/run.gif"
  WINEDEBUG=${WINEDEBUG:--all} step wine ./build/win32/bin/kxrun.exe --out "$out" "${args[@]}"
  if [ -n "${KX_DEMO_PRINT:-}" ] || [ -f "$out/run.frames" ]; then
    step ./build/native-release/bin/kxgif "$out/run.frames" "$out/run.gif"
    step rm "$out/run.frames"
  fi
else
  step cmake --build --preset native-release --target kxrun -j "$(nproc)"
  step ./build/native-release/bin/kxrun --out "$out" "${args[@]}"
fi
