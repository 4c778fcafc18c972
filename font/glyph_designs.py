#!/usr/bin/env python3
"""Writes font/glyphs.cpp: the stroke font's point bytes for every code that has a glyph.

The printable ASCII glyphs (33..126) are kept byte for byte from the current glyphs.cpp; the
others are designed here. A design is a list of strokes separated by '|'; a stroke is points
"xy" (column 0..2, row 0..5) joined by segments, and a stroke of one point is a dot.
Capitals with an accent are drawn in rows 2..5 so that the accent has rows 0..1, as on the
small letters. Run from anywhere: python3 font/glyph_designs.py
"""
import os
import re
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "glyphs.cpp")

# Accents over small letters and squeezed capitals, in rows 0..1.
GRAVE = "00 11"
ACUTE = "11 20"
CIRCUMFLEX = "01 10 21"
TILDE = "01 10 11 20"
DIAERESIS = "01|21"
RING = "00 20 21 01 00"
CEDILLA = "14 15 05"

# Letters the accents go on. Capitals in rows 2..5:
A4 = "05 03 12 23 25|04 24"
E4 = "22 02 05 25|03 13"
I4 = "02 22|12 15|05 25"
N4 = "05 02 25 22"
O4 = "03 12 23 24 15 04 03"
U4 = "02 05 25 22"
Y4 = "02 13 22|13 15"
# Small letters as in the ASCII table, and a dotless i.
a = "02 04 24 22|23 12 02"
c = "24 04 03 12 22"
e = "24 04 02 22 23 13"
i = "12 14"
n = "02 04|03 12 23 24"
o = "02 22 24 04 02"
u = "02 04 14 23|24 22"
y = "02 03 14|22 23 05"
C = "23 14 03 01 10 21"
O = "01 10 21 23 14 03 01"
D = "00 10 21 23 14 04 00"


def j(*parts):
    return "|".join(parts)


DESIGNS = {
    1: ("white smiling face", "01|21|03 14 23"),
    2: ("black smiling face", "01 10 21 23 14 03 01|12"),
    3: ("heart", "12 01 02 14 22 21 12"),
    4: ("diamond", "10 22 14 02 10"),
    5: ("club", "11|02|22|12 14|04 24"),
    6: ("spade", "10 22 02 10|12 14|04 24"),
    7: ("bullet", "11 22 13 02 11|12"),
    8: ("inverse bullet", "00 20 24 04 00|01 21|03 23"),
    11: ("male sign", "02 12 14 04 02|10 20 21|20 12"),
    12: ("female sign", "00 20 22 02 00|12 14|03 23"),
    14: ("beamed notes", "04 00 20 23|01 21"),
    15: ("sun", "11 22 13 02 11|12|00|20|04|24"),
    16: ("right-pointing triangle", "00 22 04 00|11 13"),
    17: ("left-pointing triangle", "20 02 24 20|11 13"),
    18: ("up down arrow", "01 10 21|03 14 23|10 14"),
    19: ("double exclamation mark", "00 03|04|20 23|24"),
    20: ("pilcrow", "24 20 00 02 12|10 14"),
    21: ("section sign", "20 00 01 23 24 04|01 02 22 23"),
    22: ("black rectangle", "03 23 24 04 03"),
    23: ("up down arrow with base", "01 10 21|03 14 23|10 14|05 25"),
    24: ("upwards arrow", "01 10 21|10 14"),
    25: ("downwards arrow", "10 14|03 14 23"),
    26: ("rightwards arrow", "02 22|11 22 13"),
    27: ("leftwards arrow", "02 22|11 02 13"),
    28: ("right angle", "02 04 24"),
    29: ("left right arrow", "02 22|11 02 13|11 22 13"),
    30: ("up-pointing triangle", "10 24 04 10|11 14"),
    31: ("down-pointing triangle", "00 20 14 00|10 13"),
    127: ("house", "04 02 11 22 24 04"),
    161: (None, "11|12 15"),
    162: (None, "22 02 04 24|11 15"),
    163: (None, "20 10 14|02 22|04 24"),
    164: (None, "01 21 23 03 01|00|20|04|24"),
    165: (None, "00 12 20|12 14|03 23"),
    166: (None, "10 11|14 15"),
    167: (None, "20 00 01 23 24 04|01 02 22 23"),
    168: (None, "00|20"),
    169: (None, j(O, "12")),
    170: (None, "00 20 22 02 01 21|04 24"),
    171: (None, "11 02 13|21 12 23"),
    172: (None, "02 22 23"),
    173: (None, "02 22"),
    174: (None, j(O, "11 13")),
    175: (None, "00 20"),
    176: (None, "10 21 12 01 10"),
    177: (None, "01 21|10 12|04 24"),
    178: (None, "00 20 21 02 22"),
    179: (None, "00 20 22 02|11 21"),
    180: (None, "11 20"),
    181: (None, "05 02|04 14 23|24 22"),
    182: (None, "24 20 00 02 12|10 14"),
    183: (None, "12"),
    184: (None, "14 15 05"),
    185: (None, "01 10 12|02 22"),
    186: (None, "00 20 22 02 00|04 24"),
    187: (None, "01 12 03|11 22 13"),
    188: (None, "00 02|21 03|14 23 25"),
    189: (None, "00 02|21 03|13 23 15 25"),
    190: (None, "00 10 12 02|01 11|14 23 25"),
    191: (None, "11|12 13 04 15 24"),
    192: (None, j(A4, GRAVE)),
    193: (None, j(A4, ACUTE)),
    194: (None, j(A4, CIRCUMFLEX)),
    195: (None, j(A4, TILDE)),
    196: (None, j(A4, DIAERESIS)),
    197: (None, j(A4, RING)),
    198: (None, "04 01 10 20|10 14 24|02 22"),
    199: (None, j(C, CEDILLA)),
    200: (None, j(E4, GRAVE)),
    201: (None, j(E4, ACUTE)),
    202: (None, j(E4, CIRCUMFLEX)),
    203: (None, j(E4, DIAERESIS)),
    204: (None, j(I4, GRAVE)),
    205: (None, j(I4, ACUTE)),
    206: (None, j(I4, CIRCUMFLEX)),
    207: (None, j(I4, DIAERESIS)),
    208: (None, j(D, "02 12")),
    209: (None, j(N4, TILDE)),
    210: (None, j(O4, GRAVE)),
    211: (None, j(O4, ACUTE)),
    212: (None, j(O4, CIRCUMFLEX)),
    213: (None, j(O4, TILDE)),
    214: (None, j(O4, DIAERESIS)),
    215: (None, "01 23|21 03"),
    216: (None, j(O, "04 20")),
    217: (None, j(U4, GRAVE)),
    218: (None, j(U4, ACUTE)),
    219: (None, j(U4, CIRCUMFLEX)),
    220: (None, j(U4, DIAERESIS)),
    221: (None, j(Y4, ACUTE)),
    222: (None, "00 04|01 11 22 13 03"),
    223: (None, "04 01 10 21 12 23 14"),
    224: (None, j(a, GRAVE)),
    225: (None, j(a, ACUTE)),
    226: (None, j(a, CIRCUMFLEX)),
    227: (None, j(a, TILDE)),
    228: (None, j(a, DIAERESIS)),
    229: (None, j(a, RING)),
    230: (None, "02 12 14 04 03 13|12 22 23 13|14 24"),
    231: (None, j(c, CEDILLA)),
    232: (None, j(e, GRAVE)),
    233: (None, j(e, ACUTE)),
    234: (None, j(e, CIRCUMFLEX)),
    235: (None, j(e, DIAERESIS)),
    236: (None, j(i, GRAVE)),
    237: (None, j(i, ACUTE)),
    238: (None, j(i, CIRCUMFLEX)),
    239: (None, j(i, DIAERESIS)),
    240: (None, "20 24 04 02 22|11 21"),
    241: (None, j(n, TILDE)),
    242: (None, j(o, GRAVE)),
    243: (None, j(o, ACUTE)),
    244: (None, j(o, CIRCUMFLEX)),
    245: (None, j(o, TILDE)),
    246: (None, j(o, DIAERESIS)),
    247: (None, "02 22|10|14"),
    248: (None, j(o, "05 21")),
    249: (None, j(u, GRAVE)),
    250: (None, j(u, ACUTE)),
    251: (None, j(u, CIRCUMFLEX)),
    252: (None, j(u, DIAERESIS)),
    253: (None, j(y, ACUTE)),
    254: (None, "00 05|02 22 24 04"),
    255: (None, j(y, DIAERESIS)),
}


def encode(design):
    out = []
    for stroke in design.split("|"):
        points = stroke.split()
        for k, p in enumerate(points):
            x, yy = int(p[0]), int(p[1])
            assert 0 <= x <= 2 and 0 <= yy <= 5, design
            out.append(x << 4 | yy | (8 if k == len(points) - 1 else 0))
    out[-1] |= 0x80
    assert 1 <= len(out) <= 13, design
    return out


def ascii_glyphs():
    src = open(TARGET).read()
    body = re.search(r"GlyphStrokes\[\] = \{(.*?)\};", src, re.S).group(1)
    glyphs = {}
    for line in body.split("\n"):
        m = re.match(r"\s*((?:0x[0-9A-F]{2}, )+)// (\d+) (.*)", line)
        if m and 33 <= int(m.group(2)) <= 126:
            glyphs[int(m.group(2))] = ([int(b, 16) for b in re.findall(r"0x([0-9A-F]{2})", m.group(1))], m.group(3))
    assert len(glyphs) == 94, len(glyphs)
    return glyphs


def main():
    glyphs = ascii_glyphs()
    for code, (name, design) in DESIGNS.items():
        if name is None:
            name = unicodedata.name(chr(code)).lower()
        glyphs[code] = (encode(design), name)
    lines, offsets, offset = [], ["NoGlyph"] * 256, 0
    for code in sorted(glyphs):
        data, name = glyphs[code]
        offsets[code] = str(offset)
        offset += len(data)
        lines.append("    " + "".join("0x%02X, " % b for b in data) + "// %d %s" % (code, name))
    table = []
    for row in range(0, 256, 8):
        table.append("    " + ", ".join(offsets[row:row + 8]) + ", // %d" % row)
    text = (
        "// The stroke font: point bytes of every glyph, one after another in code order.\n"
        "// Point byte: bits 0-2 row, bit 3 lift the pen after it, bits 4-6 column, bit 7 last point.\n"
        "// Written by font/glyph_designs.py, which holds the designs beyond printable ASCII.\n"
        "#include \"font/glyphs.h\"\n\n"
        "const unsigned char GlyphStrokes[] = {\n" + "\n".join(lines) + "\n};\n\n"
        "const uint16_t GlyphOffsets[256] = {\n" + "\n".join(table) + "\n};\n")
    open(TARGET, "w").write(text)
    print("%d glyphs in %d bytes" % (len(glyphs), offset))


main()
