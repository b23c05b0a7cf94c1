#!/usr/bin/env python3
"""Writes assets/icon/tonvari.ico: a speaker on a blue rounded square, in the
sizes 16, 32, 48 (32-bit DIBs) and 256 (PNG). Pure Python, deterministic.

Usage: placeholder_icon.py [OUTPUT]   (default: assets/icon/tonvari.ico)
"""

import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
SUPERSAMPLE = 4

TOP = (0x3B, 0x82, 0xF6)
BOTTOM = (0x1D, 0x4E, 0xD8)
GLYPH = (0xFF, 0xFF, 0xFF)


def in_rounded_square(x, y):
    inset, radius = 0.03, 0.2
    lo, hi = inset + radius, 1.0 - inset - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    if x < inset or x > 1 - inset or y < inset or y > 1 - inset:
        return False
    return dx * dx + dy * dy <= radius * radius


def in_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            cross = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < cross:
                inside = not inside
    return inside


CONE = ((0.36, 0.38), (0.54, 0.22), (0.54, 0.78), (0.36, 0.62))
WAVE_CENTRE = (0.54, 0.5)
WAVES = ((0.10, 0.16), (0.22, 0.28))
WAVE_HALF_ANGLE = math.radians(48)


def in_glyph(x, y):
    if 0.20 <= x <= 0.37 and 0.38 <= y <= 0.62:
        return True
    if in_polygon(x, y, CONE):
        return True
    dx, dy = x - WAVE_CENTRE[0], y - WAVE_CENTRE[1]
    if dx <= 0:
        return False
    r = math.hypot(dx, dy)
    if abs(math.atan2(dy, dx)) > WAVE_HALF_ANGLE:
        return False
    return any(lo <= r <= hi for lo, hi in WAVES)


def render(size):
    """Rows of (r, g, b, a) tuples, top row first."""
    rows = []
    step = 1.0 / (size * SUPERSAMPLE)
    for py in range(size):
        row = []
        for px in range(size):
            cover = glyph = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (px * SUPERSAMPLE + sx + 0.5) * step
                    y = (py * SUPERSAMPLE + sy + 0.5) * step
                    if in_rounded_square(x, y):
                        cover += 1
                        if in_glyph(x, y):
                            glyph += 1
            total = SUPERSAMPLE * SUPERSAMPLE
            if cover == 0:
                row.append((0, 0, 0, 0))
                continue
            t = (py + 0.5) / size
            bg = [round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)]
            g = glyph / cover
            rgb = tuple(round(bg[i] + (GLYPH[i] - bg[i]) * g) for i in range(3))
            row.append(rgb + (round(255 * cover / total),))
        rows.append(row)
    return rows


def png(size, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, rows):
    # BITMAPINFOHEADER with twice the height (colour plus mask), rows bottom
    # up, BGRA, then the 1-bit AND mask with rows padded to 32 bits.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + entries + b"".join(data for _, data in images)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "icon", "tonvari.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(size, rows) if size >= 256 else dib(size, rows)))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
