#!/usr/bin/env python3
"""Reads the resource tree of a Windows program (PE32 or PE32+).

  pe_resources.py FILE              one line per resource: type name language size
  pe_resources.py FILE TYPE NAME    writes that resource's bytes (first language) to stdout
Numeric ids print as numbers, named ones as their text (IPDIALOG).
"""
import struct
import sys


def load(path):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        sys.exit("%s: not an MZ file" % path)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("%s: no PE header" % path)
    sections, optsize = struct.unpack_from("<H12xH", data, pe + 6)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    table = []
    for i in range(sections):
        s = opt + optsize + 40 * i
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        table.append((va, max(vsize, rawsize), rawptr))

    def offset(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return raw + rva - va
        sys.exit("%s: rva %#x outside every section" % (path, rva))

    return data, (offset(rsrc_rva) if rsrc_size else None), offset


def entries(data, base, at):
    named, ids = struct.unpack_from("<HH", data, base + at + 12)
    for k in range(named + ids):
        key, value = struct.unpack_from("<II", data, base + at + 16 + 8 * k)
        if key & 0x80000000:
            p = base + (key & 0x7FFFFFFF)
            n = struct.unpack_from("<H", data, p)[0]
            key = data[p + 2:p + 2 + 2 * n].decode("utf-16-le")
        yield str(key), value


def walk(path):
    data, base, offset = load(path)
    if base is None:
        return
    for rtype, v1 in entries(data, base, 0):
        for name, v2 in entries(data, base, v1 & 0x7FFFFFFF):
            for lang, v3 in entries(data, base, v2 & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + v3)
                yield rtype, name, lang, data[offset(rva):offset(rva) + size]


if __name__ == "__main__":
    if len(sys.argv) == 2:
        for rtype, name, lang, blob in walk(sys.argv[1]):
            print(rtype, name, lang, len(blob))
    elif len(sys.argv) == 4:
        for rtype, name, lang, blob in walk(sys.argv[1]):
            if rtype == sys.argv[2] and name.upper() == sys.argv[3].upper():
                sys.stdout.buffer.write(blob)
                sys.exit(0)
        sys.exit(1)
    else:
        sys.exit(__doc__)
