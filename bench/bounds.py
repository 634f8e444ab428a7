#!/usr/bin/python3
"""Every bound the plug-in's speed is held to, with the figures of one run.
usage: bounds.py NATIVE_RAW WINE_RAW SDL2_RAW SCALE_OURS_RAW SCALE_SDL2_RAW > table.md
Medians of all timed blocks of all runs (RESULT lines). SDL2's best is the
fastest of its variants of a scene in the same run; S4 is held to SDL2's
brute force; the DLL under Wine to the native figure of the same run."""
import sys

import medians
from medians import fmt


def best(times, scene):
    found = [(v, k[1]) for k, v in times.items() if k[0] == scene]
    return min(found) if found else (None, "")


native, wine, sdl, scale_ours, scale_sdl = (medians.read(path)[0] for path in sys.argv[1:6])
OURS = {"S2": "run", "S3": "scroll", "S4": "detect", "S1": "run"}

rows = []  # (what, ours, against, ratio or None, bound text, met)


def against_peer(scene, bound, ours_times, peer_times, variant=None):
    ours = ours_times.get((scene, OURS[scene[:2]]))
    if variant:
        peer, used = peer_times.get((scene, variant)), variant
    else:
        peer, used = best(peer_times, scene)
    if ours is None or peer is None:
        return
    ratio = ours / peer
    rows.append(("%s native / SDL2 %s" % (scene, used), fmt(ours), fmt(peer), "%.2f" % ratio,
                 "<= %.2f x" % bound, ratio <= bound))


s1 = native.get(("S1", "run"))
if s1 is not None:
    rows.append(("S1 native", fmt(s1), "-", None, "<= 0.6 us", s1 <= 0.6))
against_peer("S2-10", 1.5, native, sdl)
against_peer("S2-100", 1.0, native, sdl)
against_peer("S2-1000", 1.1, native, sdl)
against_peer("S2-10000", 1.1, scale_ours, scale_sdl)
against_peer("S3", 1.0, native, sdl, "pretiled")
against_peer("S4-1000", 1.25, native, sdl, "brute")
against_peer("S4-10000", 1.25, scale_ours, scale_sdl, "brute")
for scene in ("S2-10", "S2-100", "S2-1000", "S3"):
    key = (scene, OURS[scene[:2]])
    if key in native and key in wine:
        bound = 1.5 * native[key] + 26
        rows.append(("%s Wine" % scene, fmt(wine[key]), fmt(native[key]), None,
                     "<= 1.5 x native + 26 us = %s" % fmt(bound), wine[key] <= bound))
key = ("S4-1000", "detect")
if key in native and key in wine:
    ratio = wine[key] / native[key]
    rows.append(("S4-1000 Wine / native", fmt(wine[key]), fmt(native[key]), "%.2f" % ratio,
                 "<= 1.30 x", ratio <= 1.3))

print("| bound | ours us | against us | ratio | bound | met |")
print("|---|---:|---:|---:|---|---|")
for what, ours, peer, ratio, bound, met in rows:
    print("| %s | %s | %s | %s | %s | %s |" % (what, ours, peer, ratio or "-", bound,
                                              "yes" if met else "**no**"))
print()
print("us per frame (S4: per detection); medians of one run of scripts/bench.sh.")
