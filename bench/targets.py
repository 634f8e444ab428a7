#!/usr/bin/python3
"""The plug-in on both targets scene by scene, beside the GDI calls of a frame,
and S4's detection beside its measured floor and SDL2's brute force.
usage: targets.py NATIVE_RAW WINE_RAW [SDL2_RAW] > table.md
Times are the medians of all timed blocks of all runs (RESULT lines, as the
peers' aggregate.py takes them); GDI calls are those the native program counts
in the platform stand-in (GDI lines), which the DLL makes on Windows too."""
import re
import statistics
import sys
from collections import OrderedDict

from medians import fmt


def read(path):
    times, calls = OrderedDict(), {}
    for line in open(path):
        kind = line.split(" ", 1)[0]
        if kind not in ("RESULT", "GDI"):
            continue
        kv = dict(re.findall(r"(\S+?)=(\S+)", line))
        key = (kv["scene"], kv["variant"])
        if kind == "RESULT":
            times.setdefault(key, []).append(float(kv["us"]))
        else:
            calls[key] = kv
    return OrderedDict((k, statistics.median(v)) for k, v in times.items()), calls


def per_frame(calls, key):
    if key not in calls:
        return "-"
    x = float(calls[key])
    return "%d" % x if x == int(x) else "%.1f" % x


native, calls = read(sys.argv[1])
wine, _ = read(sys.argv[2])
print("| scene | variant | native us | Wine us | Wine / native "
      "| contexts made | blits | pixel reads | pixels blitted |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
for key in list(native) + [k for k in wine if k not in native]:
    n, w, c = native.get(key), wine.get(key), calls.get(key, {})
    print("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
        key[0], key[1],
        fmt(n) if n is not None else "-",
        fmt(w) if w is not None else "-",
        "%.1f" % (w / n) if n and w is not None else "-",
        per_frame(c, "contexts"), per_frame(c, "blits"), per_frame(c, "pixel_reads"),
        per_frame(c, "blit_pixels")))
print()
print("Per frame (S4: per detection). GDI calls: CreateCompatibleDC, BitBlt and GetPixel "
      "as the native build's stand-in counts them, and the pixels that the BitBlt calls copied.")

# S4's target is 1.25 x SDL2's brute force. The floor is what an exactly
# kept detection must do at least, timed by our program in the same run:
# detect-floor, the pair tests' bare loop (pair-floor) with the least
# reading of the places and bitmaps after the events.
TARGET = 1.25
if len(sys.argv) > 3:
    sdl, _ = read(sys.argv[3])
    rows = [k[0] for k in native if k[1] == "detect-floor" and (k[0], "brute") in sdl]
    if rows:
        print()
        print("| S4 | ours | floor (detect-floor) | pair-floor | reread-floor | SDL2 brute "
              "| ours / brute | floor / brute | ours / floor | target (%.2f x brute) |" % TARGET)
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for scene in rows:
        ours, floor = native.get((scene, "detect")), native[(scene, "detect-floor")]
        brute = sdl[(scene, "brute")]
        print("| %s native | %s | %s | %s | %s | %s | %s | %.2f | %s | %s |" % (
            scene, fmt(ours) if ours else "-", fmt(floor),
            fmt(native.get((scene, "pair-floor"), 0)),
            fmt(native.get((scene, "reread-floor"), 0)), fmt(brute),
            "%.2f" % (ours / brute) if ours else "-", floor / brute,
            "%.2f" % (ours / floor) if ours else "-", fmt(TARGET * brute)))
    for scene in [r for r in rows if r == "S4-1000"]:
        floor, brute = native[(scene, "detect-floor")], sdl[(scene, "brute")]
        if floor / brute > TARGET:
            print()
            print("%s: the target, %s us (%.2f x SDL2 brute %s us), is below what an exactly kept "
                  "detection allows on this machine: its measured floor took %s us in the same "
                  "run, %.2f x SDL2 brute (see bench/README.md)." % (
                      scene, fmt(TARGET * brute), TARGET, fmt(brute), fmt(floor), floor / brute))
        else:
            print()
            print("%s: the measured floor, %s us, is %.2f x SDL2 brute: the target (%.2f x) lies "
                  "above it." % (scene, fmt(floor), floor / brute, TARGET))
