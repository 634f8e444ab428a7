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
# One windowed program for the whole run keeps Wine's desktop process alive.
# Without it each test program that finds none starts its own, under Wine's
# time limit, racing the others of a parallel run, and the losers get no
# window.
keeper_out="$WINEPREFIX/desktop_keeper.out"
rm -f "$keeper_out"
wine build/win32/bin/desktop_keeper.exe >"$keeper_out" 2>&1 &
keeper=$!
trap 'kill "$keeper" 2>/dev/null || true; wineserver -k >/dev/null 2>&1 || true' EXIT
for _ in $(seq 600); do
  grep -q ready "$keeper_out" 2>/dev/null && break
  kill -0 "$keeper" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q ready "$keeper_out" 2>/dev/null; then
  echo "test.sh: Wine's desktop process did not come up:" >&2
  cat "$keeper_out" >&2
  exit 1
fi

ctest --preset native -j "$jobs"
ctest --preset win32 -j "$jobs"
