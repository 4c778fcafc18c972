"""Compares two binary PPM pictures pixel for pixel (either may be gzipped).
Usage: compare_frames.py EXPECTED ACTUAL. Prints the number of differing pixels and the first
few with both colours; exit status 0 only when the pictures are equal."""
import gzip
import sys


def load(path):
    data = open(path, "rb").read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    head = data.split(b"\n", 3)
    if head[0] != b"P6" or head[2] != b"255":
        sys.exit(f"{path}: not a binary PPM as frame_golden writes it")
    w, h = (int(v) for v in head[1].split())
    return w, h, head[3]


def main():
    (ew, eh, expected), (aw, ah, actual) = load(sys.argv[1]), load(sys.argv[2])
    if (ew, eh) != (aw, ah):
        print(f"size {aw}x{ah}, expected {ew}x{eh}")
        return 1
    diffs = [i for i in range(0, len(expected), 3) if expected[i:i + 3] != actual[i:i + 3]]
    if not diffs:
        return 0
    print(f"{len(diffs)} of {ew * eh} pixels differ")
    for i in diffs[:12]:
        p = i // 3
        print(f"  ({p % ew},{p // ew}): expected {tuple(expected[i:i + 3])} got {tuple(actual[i:i + 3])}")
    return 1


sys.exit(main())
