#!/usr/bin/env bash
# Installs what is missing, builds both targets and runs every test of both.
# Both builds come first: the native suite also compares its results with
# those of the win32 binaries under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset native -j "$jobs"
cmake --build --preset win32 -j "$jobs"

export WINEDEBUG=-all
# The tests' own Wine prefix, made on first use, so that stopping its server
# at the end leaves any other Wine session of the user alone. One persistent
# server for the whole run, since Wine starts slowly.
export WINEPREFIX="$(pwd)/build/wine"
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true
wineboot -i >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

ctest --preset native -j "$jobs"
ctest --preset win32 -j "$jobs"
