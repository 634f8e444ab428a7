#!/usr/bin/env python3
"""Writes the picture files of the pictures test into files/: small PNG and
BMP files of known pixels in the encodings worth decoding, and broken ones.
Run it again only to change them; the test reads the committed files."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "files")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, colour_type, rows, extra=b"", interlace=0, raw=None):
    """rows: the filtered scanlines' bytes without the filter byte."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    data = raw if raw is not None else zlib.compress(b"".join(b"\0" + r for r in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data) +
            chunk(b"IEND", b""))


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def bmp(width, height, bits, rows, palette=b"", top_down=False):
    """rows: top row first, each without padding."""
    stride = (width * bits + 31) // 32 * 4
    ordered = rows if top_down else list(reversed(rows))
    pixels = b"".join(r + b"\0" * (stride - len(r)) for r in ordered)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(pixels), 2835, 2835, len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


os.makedirs(OUT, exist_ok=True)
# 3 x 2 truecolour: red, green, blue over white, black, grey.
rgb = [bytes([255, 0, 0, 0, 255, 0, 0, 0, 255]), bytes([255, 255, 255, 0, 0, 0, 128, 128, 128])]
write("rgb.png", png(3, 2, 8, 2, rgb))
# 4 x 1 with alpha 0, 127, 128 and 255, all of colour 102030.
write("rgba.png", png(4, 1, 8, 6, [b"".join(bytes([16, 32, 48, a]) for a in (0, 127, 128, 255))]))
# Grey 0, 128, 255; grey with alpha 200 (opaque) and 20 (transparent).
write("grey.png", png(3, 1, 8, 0, [bytes([0, 128, 255])]))
write("grey_alpha.png", png(2, 1, 8, 4, [bytes([64, 200, 64, 20])]))
# 4-bit palette of three colours, the second transparent by tRNS.
palette = chunk(b"PLTE", bytes([200, 10, 10, 10, 200, 10, 10, 10, 200]))
transparency = chunk(b"tRNS", bytes([255, 0]))
write("palette.png", png(3, 1, 4, 3, [bytes([0x01, 0x20])], palette + transparency))
# 16-bit truecolour: the high bytes count.
write("rgb16.png", png(2, 1, 16, 2, [struct.pack(">6H", 0x12FF, 0x3400, 0x5680, 0xFFFF, 0, 0x8001)]))
# Adam7-interlaced 3 x 3, pixel (x, y) of colour (40x, 40y, 99).
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2)]
stream = b""
for x0, y0, dx, dy in passes:
    xs, ys = range(x0, 3, dx), range(y0, 3, dy)
    if len(xs) and len(ys):
        for y in ys:
            stream += b"\0" + b"".join(bytes([40 * x, 40 * y, 99]) for x in xs)
write("interlaced.png", png(3, 3, 8, 2, None, interlace=1, raw=zlib.compress(stream)))
# BMP: 24-bit bottom-up 3 x 2 (the rows padded), 8-bit palette top-down 2 x 2.
write("rgb24.bmp", bmp(3, 2, 24, [bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]),
                                  bytes([255, 255, 255, 0, 0, 0, 128, 128, 128])]))
write("palette8.bmp", bmp(2, 2, 8, [bytes([0, 1]), bytes([1, 0])],
                          palette=bytes([0, 0, 0, 0, 0x30, 0x20, 0x10, 0]), top_down=True))

# Broken files.
write("empty.png", b"")
write("text.png", b"this is not a picture\n")
good = png(3, 2, 8, 2, rgb)
at = good.index(b"IDAT") + 6
write("corrupt.png", good[:at] + bytes([good[at] ^ 0x40]) + good[at + 1:])
write("bad_data.png", png(3, 2, 8, 2, None, raw=b"\x78\x9c not deflate data"))
write("no_ihdr.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IEND", b""))
write("zero_width.png", png(0, 5, 8, 2, []))
write("huge.png", png(100000, 100000, 8, 2, []))
write("huge_area.png", png(8192, 8192, 8, 2, []))
write("huge.bmp", bmp(40000, 1, 24, [b""])[:54])  # the headers alone
write("zero_height.bmp", bmp(3, 0, 24, []))
