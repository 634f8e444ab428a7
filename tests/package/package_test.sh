#!/bin/sh
# A game's own project uses this one from outside: by add_subdirectory, and
# by find_package after cmake --install into a scratch prefix; and, when a
# win32 build is there and Wine, by find_package from the win32 build's
# package with the cross toolchain that comes with it, as the README says.
# Each builds the one-file game of the README and plays it headless.
#   package_test.sh SOURCE WORK [WIN32_BUILD]
set -eu
source=$1
work=$2
win32=${3:-}
rm -rf "$work"
mkdir -p "$work"
game=$source/tests/package/game
step() { echo "== $*"; }

play() {  # folder program...
  out=$1
  shift
  "$@" --frames 5 --out "$out" > "$out.log" 2>&1 || { cat "$out.log"; exit 1; }
  tr -d '\r' < "$out.log" | grep -q "^frames: 5," || { cat "$out.log"; exit 1; }
  tr -d '\r' < "$out.log" | grep -q "^script errors: none" || { cat "$out.log"; exit 1; }
  test -s "$out/last.png"
}

step "add_subdirectory"
cmake -S "$game" -B "$work/sub" -DKX_SOURCE="$source" -DCMAKE_BUILD_TYPE=Release > "$work/sub.log"
cmake --build "$work/sub" -j 4 >> "$work/sub.log"
play "$work/sub-out" "$work/sub/mygame"
test -s "$work/sub-out/run.gif"

step "cmake --install"
cmake --install "$work/sub" --prefix "$work/prefix" >> "$work/sub.log"
# Only the public headers go with it.
(cd "$work/prefix/include/KXSpriteSurface600" && find . -type f | sort) > "$work/headers"
printf './host/game.h\n./host/host.h\n./host/keys.h\n./host/screen.h\n./module/binding/abi.h\n./platform/win32_api.h\n' |
  diff - "$work/headers"
test -x "$work/prefix/bin/kxgif"

step "find_package"
cmake -S "$game" -B "$work/found" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release \
  > "$work/found.log"
cmake --build "$work/found" -j 4 >> "$work/found.log"
play "$work/found-out" "$work/found/mygame"
test -s "$work/found-out/run.gif"

if [ -z "$win32" ] || [ ! -f "$win32/CMakeCache.txt" ] || ! command -v wine > /dev/null; then
  echo "both ways build and play the game (no win32 build or no Wine: the win32 package untried)"
  exit 0
fi
step "the win32 package"
cmake --install "$win32" --prefix "$work/prefix32" > "$work/win32.log"
cmake -S "$game" -B "$work/found32" -DCMAKE_PREFIX_PATH="$work/prefix32" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$work/prefix32/lib/cmake/KXSpriteSurface600/mingw-i686.cmake" \
  >> "$work/win32.log"
cmake --build "$work/found32" -j 4 >> "$work/win32.log"
export WINEDEBUG=-all
play "$work/found32-out" wine "$work/found32/mygame.exe"
"$work/prefix/bin/kxgif" "$work/found32-out/run.frames" "$work/found32-out/run.gif" > /dev/null
test -s "$work/found32-out/run.gif"
echo "all three ways build and play the game"
