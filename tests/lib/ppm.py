"""Reads a binary PPM (P6, 8 bits per channel), as ImageMagick writes a window dump."""


def read_ppm(path):
    """Returns (width, height, pixel) where pixel(x, y) is an (r, g, b) tuple."""
    data = open(path, "rb").read()
    # Header: magic, width, height, maxval, each after white space or comment lines, then one
    # white space byte before the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    w, h = int(fields[1]), int(fields[2])

    def pixel(x, y):
        at = pos + 3 * (y * w + x)
        return tuple(data[at:at + 3])

    return w, h, pixel
