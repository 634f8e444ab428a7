#!/usr/bin/env bash
# Remakes the pictures of docs/examples.md (and the README's) from the
# games themselves: builds the optimised native target, plays each example
# headless with kxrun for the frames listed below and keeps its last frame
# as docs/images/NAME.png. Nothing in docs/images is drawn by hand; after
# changing an example, run
#   ./scripts/gallery.sh
# and commit the pictures that changed. The runs are deterministic (the
# stand-in's virtual clock), so an unchanged example gives the same picture.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kxrun -j 6

out=build/gallery
mkdir -p docs/images "$out"
# game, frames: where the picture shows what the example is for.
while read -r game frames; do
  ./build/native-release/bin/kxrun --game "$game" --frames "$frames" --no-gif \
    --out "$out/$game" >"$out/$game.txt"
  cp "$out/$game/last.png" "docs/images/$game.png"
  echo "docs/images/$game.png: $frames frames of $game"
done <<'GAMES'
demo 300
first_game 300
scroll_world 120
paint_tiles 150
priorities 80
collision_groups 34
keyboard 140
run_loop 300
depths 60
many_sprites 60
picture_files 300
GAMES
