#!/usr/bin/env bash
# Benchmarks the plug-in against the peer engines on the same scenes: builds
# our scenes for both targets (native, optimised, no sanitizers; the win32
# DLL, run under Wine) and the peers' (pygame and SDL2 in C), checks that all
# of them print the same reference frames, runs every program RUNS times
# pinned to one CPU and writes the side-by-side summary to $OUT/summary.md
# (default build/bench): the peers' table of every program, ours on both
# targets scene by scene with the GDI calls per frame, and ours natively
# beside SDL2 for S2 and S4 at 100 to 10 000 sprites.
#   PEERS  the peers' folder (default ../shared/bench/peers beside the repository)
#   RUNS   runs per program (default 5); PIN the CPU (default 3); JOBS build jobs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
peers=${PEERS:-$root/../shared/bench/peers}
out=${OUT:-$root/build/bench}
runs=${RUNS:-5}
pin=${PIN:-3}
jobs=${JOBS:-$(nproc)}

./scripts/install-deps.sh
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=()
for p in python3-pygame libsdl2-dev; do have "$p" || need+=("$p"); done
if [ ${#need[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "run as root to install: ${need[*]}" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kx_scenes kx_scenes_basic -j "$jobs"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target kx_scenes kx_scenes_basic -j "$jobs"
ours=$root/build/native-release/bin/kx_scenes
ours_win32=$root/build/win32/bin/kx_scenes.exe
mkdir -p "$out/peers"
OUT="$out/peers" sh "$peers/build.sh"

# Wine in the build's own prefix, with one server for the whole run, pinned
# with the programs and stopped at the end; any other Wine session is left
# alone.
export WINEDEBUG=-all WINEPREFIX=$root/build/wine
mkdir -p "$WINEPREFIX"
taskset -c "$pin" wineserver -p 2>/dev/null || true
wineboot -i >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

export SDL_VIDEODRIVER=dummy
cd "$out"
rm -f raw_*.txt check_*.txt
/usr/bin/python3 "$peers/scenes_pygame.py" --check > check_pygame.txt
./peers/scenes_sdl --check > check_sdl.txt
"$ours" --check > check_kxsprite.txt
# Windows programs end their lines with CR LF.
wine "$ours_win32" --check | tr -d '\r' > check_kxsprite-wine.txt
diff check_pygame.txt check_sdl.txt
checks=""
for impl in kxsprite kxsprite-wine; do
  if diff check_sdl.txt "check_$impl.txt" > "check_diff_$impl.txt"; then
    checks+="$impl prints the peers' reference output. "
  else
    checks+="$impl's reference output differs from the peers' (check_diff_$impl.txt). "
  fi
done

run() {  # name command...
  name=$1
  shift
  for _ in $(seq "$runs"); do taskset -c "$pin" "$@" >> "raw_$name.txt" 2>&1; done
}
run memfloor ./peers/memfloor
run sdl2c ./peers/scenes_sdl
run pygame /usr/bin/python3 "$peers/scenes_pygame.py"
# Ours one scene to a process: a scene runs on the heap the scenes before it
# left in the substitute host, and a detection's speed follows where the
# host put the sprites' records (bench/README.md, "Scenes in one process").
for scene in S1 S2-10 S2-100 S2-1000 S3 S4-50 S4-200 S4-1000; do
  run kxsprite "$ours" --scene "$scene"
  run kxsprite-wine wine "$ours_win32" --impl kxsprite-wine --scene "$scene"
done

# Scaling: S2 and S4 at N = 100 ... 10 000, ours natively and SDL2's best
# S2 variant and S4 pair loops, with shorter blocks as a frame grows.
for n in 100 1000 3000 10000; do
  frames=$((n <= 1000 ? 500 : n <= 3000 ? 100 : 40))
  reps=$((n <= 1000 ? 200 : n <= 3000 ? 10 : 2))
  run scale_kxsprite "$ours" --scene "S2-$n" --frames "$frames"
  run scale_kxsprite "$ours" --scene "S4-$n"
  run scale_sdl2c ./peers/scenes_sdl --scene "S2-$n" --frames "$frames" --variant auto \
    --variant auto-memcpy
  run scale_sdl2c ./peers/scenes_sdl --scene "S4-$n" --reps "$reps"
done

{
  /usr/bin/python3 "$peers/aggregate.py" raw_memfloor.txt raw_sdl2c.txt raw_pygame.txt \
    raw_kxsprite.txt raw_kxsprite-wine.txt
  echo
  /usr/bin/python3 "$root/bench/targets.py" raw_kxsprite.txt raw_kxsprite-wine.txt raw_sdl2c.txt
  echo
  /usr/bin/python3 "$root/bench/scaling.py" raw_scale_kxsprite.txt raw_scale_sdl2c.txt
  echo
  /usr/bin/python3 "$root/bench/bounds.py" raw_kxsprite.txt raw_kxsprite-wine.txt raw_sdl2c.txt \
    raw_scale_kxsprite.txt raw_scale_sdl2c.txt
  echo
  echo "Check: ${checks% }"
} > summary.md

# The scenes written as scripts (bench/basic), against the C++ forms of the
# same runs: the frames must match theirs, the times come within the bounds.
script_native=$root/build/native-release/bin/kx_scenes_basic
script_win32=$root/build/win32/bin/kx_scenes_basic.exe
"$script_native" --check > check_basic.txt
wine "$script_win32" --check | tr -d '\r' > check_basic-wine.txt
script_checks=""
for impl in basic basic-wine; do
  same=yes
  # Each line the script form prints is one of the C++ scenes' lines, or
  # the start of one.
  while read -r line; do
    grep -q -E "^$line( |\$)" check_kxsprite.txt || same=no
  done < "check_$impl.txt"
  if [ $same = yes ] && [ -s "check_$impl.txt" ]; then
    script_checks+="$impl prints the C++ scenes' reference lines. "
  else
    script_checks+="$impl's reference lines differ from the C++ scenes' (check_$impl.txt). "
  fi
done
run kxsprite-basic "$script_native"
run kxsprite-basic-wine wine "$script_win32" --impl kxsprite-basic-wine
{
  echo
  /usr/bin/python3 "$root/bench/script_ratio.py" raw_kxsprite.txt raw_kxsprite-basic.txt \
    raw_kxsprite-wine.txt raw_kxsprite-basic-wine.txt
  echo
  echo "Script check: ${script_checks% }"
} >> summary.md
cat summary.md
echo "summary: $out/summary.md"
