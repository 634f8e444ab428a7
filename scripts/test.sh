#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
export WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
wineserver -p  # keep one server for the whole run
trap 'wineserver -k || true' EXIT
ctest --preset win32 -j "$jobs"
