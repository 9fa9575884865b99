#!/usr/bin/env python3
"""Draws the installer's icon: a white K on a blue rounded square, 128 x 128, 32 bits
per pixel with alpha, written as an ICO with one image stored as PNG (RGBA, 8 bits a
channel), which Windows reads from Vista on and which is a tenth of a bitmap's size. Run it again only
to change the art; the build uses the committed result."""

import math
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_square(x, y, inset=4, radius=28):
    lo, hi = inset, SIZE - inset
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and lo <= x <= hi and lo <= y <= hi


def near_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def letter_k(x, y):
    w = 9.5
    return (near_segment(x, y, 42, 30, 42, 98, w) or near_segment(x, y, 44, 66, 88, 30, w)
            or near_segment(x, y, 56, 58, 90, 98, w))


def pixel(px, py):
    inside = letter = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if rounded_square(x, y):
                inside += 1
                letter += letter_k(x, y)
    n = SAMPLES * SAMPLES
    if not inside:
        return (0, 0, 0, 0)
    # A blue ground, lighter at the top.
    t = py / SIZE
    blue = (int(0x3A + (0x0E - 0x3A) * t), int(0x86 + (0x3C - 0x86) * t), int(0xF0 + (0x9A - 0xF0) * t))
    share = letter / inside
    r, g, b = (round(c + (255 - c) * share) for c in blue)
    return (r, g, b, round(255 * inside / n))


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            row += bytes(pixel(px, py))
        rows.append(bytes(row))
    image = png(rows)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as out:
        out.write(directory + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ui/assets/MAINICON.ico")
