#!/usr/bin/env python3
"""Writes the picture files of the picture_files example into picture_files/:
a rover (PNG with an alpha channel, its background transparent), a coin
(a palette PNG whose background colour is transparent), a rock (a 24-bit
BMP on white, which sprites leave transparent) and a ground tile (an opaque
PNG). Drawn from the character maps below; run it again after changing one."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "picture_files")

ROVER = """
....kkkk........
...kyyyyk.......
..kyyyyyyk......
kkkkkkkkkkkkkk..
kwwkyyyyyyykwwk.
kwwkyyccyyykwwk.
kwwkyyccyyykwwk.
kkkkyyyyyyyykkkk
kwwkyyyyyyykwwk.
kwwkyyyyyyykwwk.
kkkkkkkkkkkkkkk.
.kwwk.....kwwk..
.kkkk.....kkkk..
"""
COIN = """
...oooo...
..oyyyyo..
.oyyhhyyo.
oyyhyyyyyo
oyhyyyyyyo
oyyyyyyyyo
oyyyyyyyyo
.oyyyyyyo.
..oyyyyo..
...oooo...
"""
ROCK = """
.....gggg.......
...ggLLLLgg.....
..gLLLLLLLLgg...
.gLLLLgLLLLLLg..
.gLLLgLLLLLLLLg.
gLLLLLLLLLgLLLLg
gLLLLLLLLLLgLLLg
gLLgLLLLLLLLLLLg
.gLLggLLLLLLLLg.
..gggLLLLLLLgg..
....ggggggggg...
"""
COLOURS = {
    "k": (40, 40, 48), "y": (240, 190, 40), "w": (90, 90, 100), "c": (80, 200, 240),
    "o": (160, 100, 0), "h": (255, 250, 200), "g": (80, 80, 90), "L": (150, 150, 160),
}


def rows_of(art):
    return [line for line in art.strip("\n").split("\n")]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, colour_type, scanlines, extra=b"", bit_depth=8):
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + line for line in scanlines), 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def rover():
    art = rows_of(ROVER)
    lines = [b"".join(bytes(COLOURS[c] + (255,)) if c != "." else bytes(4) for c in row)
             for row in art]
    return png(len(art[0]), len(art), 6, lines)


def coin():
    art = rows_of(COIN)
    keys = ".oyh"
    palette = bytes([0, 0, 0]) + b"".join(bytes(COLOURS[c]) for c in keys[1:])
    lines = [bytes(keys.index(c) for c in row) for row in art]
    return png(len(art[0]), len(art), 3, lines, chunk(b"PLTE", palette) + chunk(b"tRNS", b"\0"))


def rock():
    art = rows_of(ROCK)
    width, height = len(art[0]), len(art)
    stride = (width * 3 + 3) // 4 * 4
    pixels = b""
    for row in reversed(art):  # bottom-up, in B, G, R order
        line = b"".join(bytes(reversed(COLOURS.get(c, (255, 255, 255)))) for c in row)
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + info + pixels


def ground():
    lines = []
    for y in range(64):
        line = b""
        for x in range(64):
            v = (x * 7 + y * 13 + (x * y) % 11) % 17
            shade = (194, 170, 110) if v else (170, 146, 90)
            if (x % 32 == 0) or (y % 32 == 0):
                shade = (182, 158, 100)
            line += bytes(shade)
        lines.append(line)
    return png(64, 64, 2, lines)


os.makedirs(OUT, exist_ok=True)
write("rover.png", rover())
write("coin.png", coin())
write("rock.bmp", rock())
write("ground.png", ground())
