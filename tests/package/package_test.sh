#!/bin/sh
# A game's own project uses this one from outside: by add_subdirectory, and
# by find_package after cmake --install into a scratch prefix. Each builds
# the one-file game of the README and plays it headless.
#   package_test.sh SOURCE WORK
set -eu
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
game=$source/tests/package/game
step() { echo "== $*"; }

play() {  # program folder
  "$1" --frames 5 --out "$2" > "$2.log" 2>&1 || { cat "$2.log"; exit 1; }
  grep -q "^frames: 5," "$2.log" || { cat "$2.log"; exit 1; }
  grep -q "^script errors: none" "$2.log" || { cat "$2.log"; exit 1; }
  test -s "$2/last.png"
  test -s "$2/run.gif"
}

step "add_subdirectory"
cmake -S "$game" -B "$work/sub" -DKX_SOURCE="$source" -DCMAKE_BUILD_TYPE=Release > "$work/sub.log"
cmake --build "$work/sub" -j 4 >> "$work/sub.log"
play "$work/sub/mygame" "$work/sub-out"

step "cmake --install"
cmake --install "$work/sub" --prefix "$work/prefix" >> "$work/sub.log"
# Only the public headers go with it.
(cd "$work/prefix/include/KXSpriteSurface600" && find . -type f | sort) > "$work/headers"
printf './host/game.h\n./host/host.h\n./host/keys.h\n./module/binding/abi.h\n./platform/win32_api.h\n' |
  diff - "$work/headers"

step "find_package"
cmake -S "$game" -B "$work/found" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release \
  > "$work/found.log"
cmake --build "$work/found" -j 4 >> "$work/found.log"
play "$work/found/mygame" "$work/found-out"
echo "both ways build and play the game"
