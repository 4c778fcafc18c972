#!/usr/bin/env python3
"""Counts the program's colours in an X window dump (xwd -silent -id WID, or -root).

  window_pixels.py FILE [X Y W H]
prints: size=WxH white=N red=N green=N back=N fill=N lightblue=N black=N other=N
(back: the dark blue 0x000080 clear colour; fill: the histogram's green 0x33CC33;
lightblue: 0x8080FF, the histogram's outlines over the graph)
and with a rectangle only the pixels inside it (clipped to the picture).
"""
import struct
import sys

NAMES = {(255, 255, 255): "white", (255, 0, 0): "red", (0, 255, 0): "green", (0, 0, 128): "back",
         (0x33, 0xCC, 0x33): "fill", (0x80, 0x80, 0xFF): "lightblue", (0, 0, 0): "black"}


def read_xwd(path):
    data = open(path, "rb").read()
    f = struct.unpack_from(">25I", data, 0)
    header_size, version, fmt, depth, width, height = f[0], f[1], f[2], f[3], f[4], f[5]
    byte_order, bpp, bpl = f[7], f[11], f[12]
    masks = f[14:17]
    ncolors = f[19]
    if version != 7 or fmt != 2 or bpp not in (24, 32):
        sys.exit("%s: unsupported dump (version %d format %d bpp %d)" % (path, version, fmt, bpp))
    pixels = data[header_size + 12 * ncolors:]
    step = bpp // 8
    order = "<" if byte_order == 0 else ">"
    shifts = [(m & -m).bit_length() - 1 for m in masks]

    def pixel(x, y):
        at = y * bpl + x * step
        raw = pixels[at:at + step] + b"\0" * (4 - step) if order == "<" else b"\0" * (4 - step) + pixels[at:at + step]
        v = struct.unpack(order + "I", raw)[0]
        return tuple((v & m) >> s for m, s in zip(masks, shifts))

    return width, height, pixel


def main():
    width, height, pixel = read_xwd(sys.argv[1])
    x0, y0, w, h = (0, 0, width, height) if len(sys.argv) < 6 else map(int, sys.argv[2:6])
    counts = dict.fromkeys(["white", "red", "green", "back", "fill", "lightblue", "black", "other"], 0)
    for y in range(max(0, y0), min(height, y0 + h)):
        for x in range(max(0, x0), min(width, x0 + w)):
            counts[NAMES.get(pixel(x, y), "other")] += 1
    print("size=%dx%d" % (width, height), " ".join("%s=%d" % kv for kv in counts.items()))


main()
