#!/usr/bin/python3
"""Ours natively beside SDL2 in C as the sprites grow, S2 and S4.
usage: scaling.py OURS_RAW SDL2_RAW > table.md
Medians of all timed blocks of all runs (RESULT lines); SDL2's best S2
variant of the run, and its brute-force and sweep S4; S4's measured floor
(detect-floor: what an exactly kept detection must do at least) beside ours."""
import sys

import medians


def fmt(x):
    if x is None:
        return "-"
    return "%.0f" % x if x >= 100 else "%.1f" % x


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else "-"


ours, sdl = medians.read(sys.argv[1])[0], medians.read(sys.argv[2])[0]
sizes = sorted({int(s[3:]) for s, _ in ours if s[:3] in ("S2-", "S4-")})
print("| N | S2 ours | S2 SDL2 best | ours / SDL2 | S4 ours | S4 floor | S4 SDL2 brute "
      "| ours / brute | floor / brute | S4 SDL2 sweep |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for n in sizes:
    s2, s4 = "S2-%d" % n, "S4-%d" % n
    best = [(v, k[1]) for k, v in sdl.items() if k[0] == s2]
    peer2, variant = min(best) if best else (None, "")
    o2, o4 = ours.get((s2, "run")), ours.get((s4, "detect"))
    brute, sweep = sdl.get((s4, "brute")), sdl.get((s4, "sweep"))
    floor = ours.get((s4, "detect-floor"))
    print("| %d | %s | %s%s | %s | %s | %s | %s | %s | %s | %s |" % (
        n, fmt(o2), fmt(peer2), " (%s)" % variant if variant else "", ratio(o2, peer2),
        fmt(o4), fmt(floor), fmt(brute), ratio(o4, brute), ratio(floor, brute), fmt(sweep)))
print()
print("us per frame (S4: per detection), natively. A floor / brute above 1.25 puts S4's "
      "target below what an exactly kept detection allows at that N.")
