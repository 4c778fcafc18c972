#!/usr/bin/env python3
"""Turns the packaged icon (an 8-bit RGBA PNG, not interlaced) into a C++ source that holds its
pixels as 0xAARRGGBB words, rows from the top: the window icon built into the Linux program.
Usage: icon-pixels.py ICON.png OUTPUT.cpp"""
import os
import struct
import sys
import zlib


def read_rgba(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        sys.exit("%s: no IHDR chunk" % path)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit("%s: wanted 8-bit RGBA without interlace, got depth %d colour type %d interlace %d"
                 % (path, depth, colour, interlace))
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upleft = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else upleft)) & 0xFF
            elif kind != 0:
                sys.exit("%s: unknown row filter %d" % (path, kind))
        rows.append(line)
        previous = line
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    width, height, rows = read_rgba(sys.argv[1])
    words = []
    for line in rows:
        for x in range(width):
            r, g, b, a = line[4 * x:4 * x + 4]
            words.append("0x%02x%02x%02x%02xu" % (a, r, g, b))
    lines = ["// Generated at build time by packaging/icon-pixels.py from packaging/trovik-48.png.",
             '#include "platform/posix/icon_pixels.h"', "",
             "extern const int TrovikIconWidth = %d;" % width,
             "extern const int TrovikIconHeight = %d;" % height,
             "extern const uint32_t TrovikIconArgb[%d] = {" % (width * height)]
    for i in range(0, len(words), 8):
        lines.append("    " + ", ".join(words[i:i + 8]) + ",")
    lines.append("};")
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(lines) + "\n")


main()
