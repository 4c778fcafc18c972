#!/usr/bin/env python3
"""Draws the trovik icon (a bar graph) as trovik.svg and trovik-48.png. Run from packaging/."""
import struct
import zlib

# One bar per probe, newest at the left; 0 is a lost probe (a red bar through the panel).
HEIGHTS = [92, 120, 84, 150, 104, 0, 132, 96, 176, 110, 88, 140]
BLUE, WHITE, RED, GREEN = (0, 0, 128), (255, 255, 255), (255, 0, 0), (0, 255, 0)
# (x, y, width, height, colour, corner radius), in a 256 x 256 picture, drawn in order.
shapes = [(8, 8, 240, 240, BLUE, 28)]
for i, h in enumerate(HEIGHTS):
    x = 28 + 17 * i
    shapes.append((x, 52, 14, 176, RED, 0) if h == 0 else (x, 228 - h, 14, h, WHITE, 0))
shapes += [(20, 112, 216, 5, GREEN, 0), (20, 80, 216, 3, GREEN, 0), (20, 146, 216, 3, GREEN, 0)]


def hexcolour(c):
    return "#%02x%02x%02x" % c


def write_svg(path):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- trovik: white bars for answered probes, a red one for a lost probe,'
             ' green average and deviation lines. -->',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for x, y, w, h, c, r in shapes:
        corner = ' rx="%d" ry="%d"' % (r, r) if r else ""
        lines.append('  <rect x="%d" y="%d" width="%d" height="%d"%s fill="%s"/>' % (x, y, w, h, corner, hexcolour(c)))
    lines.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def inside(shape, px, py):
    x, y, w, h, _, r = shape
    if not (x <= px < x + w and y <= py < y + h):
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def write_png(path, size, samples=4):
    rows = []
    step = 256.0 / (size * samples)
    for j in range(size):
        row = bytearray([0])  # filter: none
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    px = (i * samples + si + 0.5) * step
                    py = (j * samples + sj + 0.5) * step
                    colour = None
                    for s in shapes:
                        if inside(s, px, py):
                            colour = s[4]
                    if colour:
                        acc[0] += colour[0]; acc[1] += colour[1]; acc[2] += colour[2]; acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            # Colour averaged over the covered samples only (straight alpha).
            covered = max(1, acc[3] // 255)
            row += bytes([acc[0] // covered, acc[1] // covered, acc[2] // covered, alpha])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


write_svg("trovik.svg")
write_png("trovik-48.png", 48)
