#!/usr/bin/python3
"""Marking and composition per moving sprite of an S2 scene, natively.
usage: compose_cost.py [BIN_DIR] [SCENE] [CPU]
  (defaults build/native-release/bin, S2-1000, 3)

Counts the work of a frame's composition beside its pixel loops: the
composition's own functions (the list below: the passes over the sprites,
the marks of the dirty grid, the wrappers that cut and dispatch each copy,
the present's bookkeeping), without the loops that move pixels (masked
draws, the restores' rows, the present's row copies in libc and the
platform) and without the script's Set calls and the run loop.

Prints two figures:
- ns: perf samples (cpu-clock, -F 20000) in those functions over the frames
  of `kx_scenes --scene SCENE --blocks 6` (warm-up and frame 0 included),
  divided by the frames and the sprites, and scaled by the frame's time
  without perf over its time with it (sampling this often slows the
  program by about half);
- instructions: callgrind's count inside ComposeFrame less the pixel loops
  under it, per frame and sprite, from the difference of a run of 40 frames
  and one of 20 (which cancels the setting up)."""
import os
import re
import subprocess
import sys
import tempfile

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/native-release/bin"
SCENE = sys.argv[2] if len(sys.argv) > 2 else "S2-1000"
CPU = sys.argv[3] if len(sys.argv) > 3 else "3"
SPRITES = int(SCENE[3:])
BLOCKS, FRAMES, WARMUP = 6, 500, 50

# The composition's functions as perf names them (after inlining). A name
# here that the build no longer has counts nothing.
COMPOSING = [
    "ComposeFrame", "IsStillFrame", "FlushDirtyCells", "MarkForDrawAll", "FlagDisturbed",
    "MarkDirty", "MarkErased", "EraseSprite", "ErasedArea", "ErasuresExceed", "DrawSprite", "MarkErasedAndDrawAll",
    "BitmapFactory::CopyMasked", "BitmapFactory::CopyMaskedInside", "CopyWholeMasked32",
    "CopyRowsMasked", "CopyRows", "CopiesInMemory", "CopyWholeMasked32OntoClearTops", "CopyRowsInside32",
    "CopyRectangle<4, 4>", "CopyRectangleMasked<4, 4>", "BitmapFactory::CopyToScreen",
    "BitmapFactory::CopyRectsToScreen", "MakeChangedParts", "NoteViewWrite", "memcpy@plt",
    "std::vector<SpriteData*, std::allocator<SpriteData*> >::_M_realloc_insert",
]
# The pixel loops under ComposeFrame, left out of callgrind's count.
PIXEL_LOOPS = ["CopyRowsMasked32Avx2", "CopyWholeMasked32Avx2", "CopyRowsMasked32Sse2", "CopyRows(",
               "BitmapFactory::CopyToScreen", "BitmapFactory::CopyRectsToScreen"]


def scene(*extra):
    return [os.path.join(BIN, "kx_scenes"), "--scene", SCENE] + list(extra)


def frame_us(output):
    times = sorted(float(t) for t in re.findall(r"^RESULT .* us=(\S+)", output, re.M))
    return times[len(times) // 2]


def perf_ns(tmp):
    data = os.path.join(tmp, "perf.data")
    pin = ["taskset", "-c", CPU]
    plain = subprocess.run(pin + scene("--blocks", str(BLOCKS)), check=True,
                           capture_output=True, text=True).stdout
    sampled = subprocess.run(pin + ["perf", "record", "-q", "-F", "20000", "-o", data] +
                             scene("--blocks", str(BLOCKS)), check=True,
                             capture_output=True, text=True).stdout
    slowdown = frame_us(sampled) / frame_us(plain)
    print("%s: %.1f us per frame, %.1f under perf" % (SCENE, frame_us(plain), frame_us(sampled)))
    report = subprocess.run(
        ["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", "sym",
         "-F", "period,sym", "--percent-limit", "0"],
        check=True, capture_output=True, text=True).stdout
    frames = BLOCKS * FRAMES + WARMUP + 1
    total = 0
    for line in report.splitlines():
        m = re.match(r"\s*(\d+)\s+\[\.\]\s+(?:\(anonymous namespace\)::)?(.+?)\s*$", line)
        if not m:
            continue
        name = m.group(2)
        if any(name == f or name.startswith(f + "<") or name.startswith(f + "(")
               for f in COMPOSING):
            ns = int(m.group(1)) / frames / SPRITES / slowdown
            print("  %-60s %6.2f ns" % (name[:60], ns))
            total += int(m.group(1))
    return total / frames / SPRITES / slowdown


def callgrind_instructions(tmp):
    def run(frames):
        out = os.path.join(tmp, "cg.%d" % frames)
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                        "--toggle-collect=ComposeFrame*"] +
                       scene("--blocks", "1", "--frames", str(frames), "--warmup", "0"),
                       check=True, capture_output=True)
        text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                              check=True, capture_output=True, text=True).stdout
        inclusive = {}
        for line in text.splitlines():
            m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:(.*) \[", line)
            if m:
                inclusive[m.group(2)] = int(m.group(1).replace(",", ""))
        compose = sum(v for k, v in inclusive.items() if k.startswith("ComposeFrame("))
        loops = sum(v for k, v in inclusive.items()
                    if any(re.sub(r"^\(anonymous namespace\)::", "", k).startswith(p)
                           for p in PIXEL_LOOPS))
        return compose - loops
    return (run(40) - run(20)) / 20 / SPRITES


with tempfile.TemporaryDirectory() as tmp:
    ns = perf_ns(tmp)
    print("%s marking and composition: %.1f ns per moving sprite" % (SCENE, ns))
    print("%s marking and composition: %.0f instructions per moving sprite" %
          (SCENE, callgrind_instructions(tmp)))
