#!/usr/bin/env bash
# scripts/demo.sh hands the runner every argument it was given, in order,
# names the demo only when no game or script is named (a script's path
# taken from where it was called), and with --win32 makes the GIF
# in the folder --out names. It runs in its printing mode, which builds and
# plays nothing.
#   demo_script_test.sh SOURCE
set -euo pipefail
demo=$1/scripts/demo.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
expect() {  # expected-lines arguments...
  local want=$1 got
  shift
  got=$(KX_DEMO_PRINT=1 "$demo" "$@" 2>&1 | grep -E 'kxrun|kxgif' || true)
  if [ "$got" != "$want" ]; then
    printf 'demo_script_test: FAIL: demo.sh %s\n--- expected:\n%s\n--- got:\n%s\n' "$*" "$want" "$got"
    status=1
  fi
}

expect "cmake --build --preset native-release --target kxrun -j $(nproc)
./build/native-release/bin/kxrun --out out --game demo --frames 5 --overlay" --frames 5 --overlay
expect "cmake --build --preset native-release --target kxrun -j $(nproc)
./build/native-release/bin/kxrun --out out --frames 5 --game keyboard --strict --game first_game" \
  --frames 5 --game keyboard --strict --game first_game
expect "cmake --build --preset native-release --target kxgif -j $(nproc)
cmake --build --preset win32 --target kxrun -j $(nproc)
wine ./build/win32/bin/kxrun.exe --out $work/gifs --game demo --no-gif --gif
./build/native-release/bin/kxgif $work/gifs/run.frames $work/gifs/run.gif" \
  --no-gif --win32 --out gifs --gif
mkdir -p games
expect "cmake --build --preset native-release --target kxrun -j $(nproc)
./build/native-release/bin/kxrun --out out --script $work/games/mine.bas --window" \
  --script games/mine.bas --window
[ $status = 0 ] && echo "demo_script_test: demo.sh passes its arguments on"
exit $status
