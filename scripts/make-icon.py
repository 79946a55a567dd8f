#!/usr/bin/env python3
"""Draws the program's icon: a 32 x 32 palette PNG (at most 256 colours) of a small graph,
a grey grid on black with a green, a red and a yellow line, in a light frame."""
import struct
import sys
import zlib

SIZE = 32
PALETTE = [
    (0, 0, 0),        # 0 black plot
    (128, 128, 128),  # 1 grey grid
    (0, 255, 0),      # 2 green: age
    (255, 0, 0),      # 3 red: energy
    (255, 255, 0),    # 4 yellow: speed
    (192, 192, 192),  # 5 light frame
    (64, 64, 64),     # 6 dark frame
]

pixels = [[0] * SIZE for _ in range(SIZE)]
for i in range(SIZE):
    pixels[0][i] = pixels[i][0] = 5
    pixels[SIZE - 1][i] = pixels[i][SIZE - 1] = 6
for g in range(4, SIZE - 1, 6):
    for i in range(1, SIZE - 1):
        pixels[g][i] = 1
        pixels[i][g] = 1


def line(points, colour):
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = max(abs(x1 - x0), abs(y1 - y0))
        for s in range(steps + 1):
            x = round(x0 + (x1 - x0) * s / steps)
            y = round(y0 + (y1 - y0) * s / steps)
            pixels[y][x] = colour
            if y + 1 < SIZE - 1:
                pixels[y + 1][x] = colour


line([(2, 24), (9, 20), (15, 22), (22, 12), (29, 9)], 2)
line([(2, 8), (8, 14), (14, 10), (21, 18), (29, 15)], 3)
line([(2, 27), (10, 26), (17, 16), (24, 23), (29, 21)], 4)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\x00" + bytes(row) for row in pixels)
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
png += chunk(b"IDAT", zlib.compress(raw, 9))
png += chunk(b"IEND", b"")
with open(sys.argv[1] if len(sys.argv) > 1 else "tavrel-monitor.png", "wb") as out:
    out.write(png)
