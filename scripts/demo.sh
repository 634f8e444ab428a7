#!/usr/bin/env bash
# Builds the optimised native target and plays the demo game headless
# through the plug-in; the last frame goes to out/last.png and the whole run
# to out/run.gif. Extra arguments go to kxrun (--frames N, --depth D, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target kxrun -j "$(nproc)"
./build/native-release/bin/kxrun --out out "$@"
echo "the last frame: $(pwd)/out/last.png"
echo "the whole run:  $(pwd)/out/run.gif"
