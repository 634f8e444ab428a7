#!/usr/bin/env bash
# Builds the libFuzzer target of script operations (the fuzz preset: clang,
# ASan and UBSan, coverage in the module, the stand-in and the host) and runs
# it on the seed corpus in tests/fuzz/corpus. What it learns goes to
# build/fuzz/corpus, what fails to build/fuzz/bin (crash-*, timeout-*, ...).
# Arguments go to libFuzzer, for example
#   ./scripts/fuzz.sh -max_total_time=3600
#   ./scripts/fuzz.sh -jobs=4 -workers=4 -max_total_time=3600
# A saved input runs again in the seeded driver, which also shrinks it:
#   build/native/bin/script_fuzz --replay build/fuzz/bin/crash-...
# With --basic first it fuzzes the script interpreter instead: script text
# to the loader, what loads played under a statement budget, seeded with
# the example scripts and random valid scripts (tests/fuzz/script_corpus);
# it learns into build/fuzz/script-corpus. A saved input plays again with
#   build/native/bin/script_text_fuzz --scripts 0 build/fuzz/bin/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++-14 >/dev/null; then
  [ "$(id -u)" = 0 ] || { echo "run as root to install clang-14" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 >/dev/null
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${KX_JOBS:-6}"
if [ "${1:-}" = --basic ]; then
  shift
  mkdir -p build/fuzz/script-corpus
  cd build/fuzz/bin
  exec ./script_text_fuzz_libfuzzer -max_len=8192 -timeout=60 -detect_leaks=0 "$@" \
    ../script-corpus ../../../tests/fuzz/script_corpus ../../../examples/basic
fi
mkdir -p build/fuzz/corpus
cd build/fuzz/bin
# Leak checks after each input would take half the time: the host keeps
# freed objects, so every input looks as if it leaked, and the seeded
# driver already checks for leaks at the end of every sequence. Pass
# -detect_leaks=1 to have them all the same.
exec ./script_fuzz_libfuzzer -max_len=3600 -timeout=60 -detect_leaks=0 "$@" ../corpus \
  ../../../tests/fuzz/corpus
