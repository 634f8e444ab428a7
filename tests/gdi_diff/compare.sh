#!/bin/sh
# Runs the table of GDI cases on the stand-in and under Wine and compares the
# results case by case.
#   compare.sh <native build dir> <win32 build dir>
# Exits 77 (skipped) when the win32 program has not been built.
native="$1/bin/gdi_cases"
windows="$2/bin/gdi_cases.exe"
if [ ! -x "$native" ]; then
  echo "no native program at $native" >&2
  exit 1
fi
if [ ! -f "$windows" ]; then
  echo "no win32 program at $windows: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" >"$work/native" || { echo "the native program failed" >&2; exit 1; }
WINEDEBUG=-all wine "$windows" | tr -d '\r' >"$work/windows" ||
  { echo "the win32 program failed under wine" >&2; exit 1; }
# Lines are "<case> <crc>", optionally followed by "# <why Wine departs>".
awk '
  NR == FNR { crc[$1] = $2; seen[$1] = 0; next }
  {
    name = $1
    if (!(name in crc)) { print "only on the stand-in: " name; bad = 1; next }
    seen[name] = 1
    if (crc[name] == $2) next
    why = $0
    if (sub(/^[^#]*# */, "", why)) { print "differs as expected: " name " (" why ")"; next }
    print "DIFFERS: " name; bad = 1
  }
  END {
    for (name in seen) if (!seen[name]) { print "only under Wine: " name; bad = 1 }
    exit bad
  }
' "$work/windows" "$work/native"
