#!/usr/bin/env bash
# Benchmarks the plug-in against the peer engines on the same scenes: builds
# our scenes (native, optimised, no sanitizers) and the peers' (pygame and
# SDL2 in C), checks that all three print the same reference frames, runs
# every program RUNS times pinned to one CPU and writes the side-by-side
# summary to $OUT/summary.md (default build/bench).
#   PEERS  the peers' folder (default ../shared/bench/peers beside the repository)
#   RUNS   runs per program (default 5); PIN the CPU (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
peers=${PEERS:-$root/../shared/bench/peers}
out=${OUT:-$root/build/bench}
runs=${RUNS:-5}
pin=${PIN:-3}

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
cmake --build --preset native-release --target kx_scenes -j "$(nproc)"
ours=$root/build/native-release/bin/kx_scenes
mkdir -p "$out/peers"
OUT="$out/peers" sh "$peers/build.sh"

export SDL_VIDEODRIVER=dummy
cd "$out"
rm -f raw_*.txt
/usr/bin/python3 "$peers/scenes_pygame.py" --check > check_pygame.txt
./peers/scenes_sdl --check > check_sdl.txt
"$ours" --check > check_kxsprite.txt
diff check_pygame.txt check_sdl.txt
if diff check_sdl.txt check_kxsprite.txt > check_diff.txt; then
  checks="all three print the same reference output"
else
  checks="the plug-in's reference output differs from the peers' (check_diff.txt)"
fi

run() {  # name command...
  name=$1
  shift
  for _ in $(seq "$runs"); do taskset -c "$pin" "$@" >> "raw_$name.txt" 2>&1; done
}
run memfloor ./peers/memfloor
run sdl2c ./peers/scenes_sdl
run pygame /usr/bin/python3 "$peers/scenes_pygame.py"
run kxsprite "$ours"

{
  /usr/bin/python3 "$peers/aggregate.py" raw_memfloor.txt raw_sdl2c.txt raw_pygame.txt raw_kxsprite.txt
  echo
  echo "Check: $checks."
} > summary.md
cat summary.md
echo "summary: $out/summary.md"
