#!/usr/bin/env python3
"""Draws the installer's icon: a white K on a blue rounded square. The ICO holds the
128 x 128 image stored as PNG (RGBA, 8 bits a channel), which Windows reads from Vista
on and which is a tenth of a bitmap's size; and, for Windows XP, which draws only
uncompressed images, 48, 32 and 16 pixels as 32-bit bitmaps with alpha, and the same
in 16 colours with a transparency mask, which XP's shell falls back to where the display
has fewer colours (16 colours: safe mode, a remote session at its lowest). 256-colour
images would take another 5 KB of the installer's 256 KiB. Each size is drawn from the same art at its own size. Run it again only to
change the art; the build uses the committed result."""

import math
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_square(x, y, inset=4, radius=28):  # in the 128-pixel art's units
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


def pixel(px, py, size=SIZE):
    inside = letter = 0
    samples = SAMPLES * SIZE // size  # as finely sampled at every size
    scale = SIZE / size
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) * scale
            y = (py + (sy + 0.5) / samples) * scale
            if rounded_square(x, y):
                inside += 1
                letter += letter_k(x, y)
    n = samples * samples
    if not inside:
        return (0, 0, 0, 0)
    # A blue ground, lighter at the top.
    t = py / size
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


def mask(pixels, size):
    """The AND mask, bottom row first, each row padded to 32 bits: 1 where transparent."""
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if pixels[y][x][3] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bitmap_header(size, bits, colours=0):
    # The height counts the colour image and the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def bitmap_32(pixels, size):
    body = b"".join(bytes((b, g, r, a)) for y in reversed(range(size)) for (r, g, b, a) in pixels[y])
    return bitmap_header(size, 32) + body + mask(pixels, size)


def palette_of(colours, count):
    """A palette for the opaque colours: median cut, each box's mean."""
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        boxes.sort(key=len)
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        channel = max(range(3), key=lambda c: max(p[c] for p in box) - min(p[c] for p in box))
        box.sort(key=lambda p: p[channel])
        boxes += [box[:len(box) // 2], box[len(box) // 2:]]
    return [tuple(round(sum(p[c] for p in box) / len(box)) for c in range(3)) for box in boxes if box]


def bitmap_4(pixels, size):
    # Half-transparent edges are blended onto white, as the shell's ground most often is.
    def opaque(p):
        r, g, b, a = p
        return tuple(round(c * a / 255 + 255 * (1 - a / 255)) for c in (r, g, b))
    colours = [opaque(p) for row in pixels for p in row if p[3] >= 128]
    palette = palette_of(colours, 16) if colours else [(0, 0, 0)]
    palette += [(0, 0, 0)] * (16 - len(palette))
    def index(colour):
        return min(range(16), key=lambda i: sum((palette[i][c] - colour[c]) ** 2 for c in range(3)))
    stride = ((size + 1) // 2 + 3) // 4 * 4
    body = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if pixels[y][x][3] >= 128:
                row[x // 2] |= index(opaque(pixels[y][x])) << (0 if x % 2 else 4)
        body += row
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return bitmap_header(size, 4, 16) + table + bytes(body) + mask(pixels, size)


def drawn(size):
    return [[pixel(px, py, size) for px in range(size)] for py in range(size)]


def main(path):
    big = drawn(SIZE)
    images = [(SIZE, 32, png([b"".join(bytes(p) for p in row) for row in big]))]
    for size in (48, 32, 16):
        pixels = drawn(size)
        images += [(size, 32, bitmap_32(pixels, size)), (size, 4, bitmap_4(pixels, size))]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 0 if bits > 8 else 1 << bits
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ui/assets/MAINICON.ico")
