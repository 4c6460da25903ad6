"""Decodes the PNG files gameapp writes (8-bit RGBA, not interlaced) with the standard library
alone, for the script-level drivers that look at screenshots."""
import struct
import zlib


def png_pixels(path):
    """Returns (width, height, rows): rows top to bottom, each a bytes object of RGBA pixels."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            interlace = body[12]
            assert depth == 8 and color == 6, "expected 8-bit RGBA"
            assert interlace == 0, "expected no interlacing"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    assert len(raw) >= height * (stride + 1), "truncated image data"
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind not in (0, 1, 2, 3, 4):
            raise ValueError("unknown PNG filter %d in row %d" % (kind, y))
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def pixel(image, x, y):
    """The (r, g, b, a) of one pixel of what png_pixels returned; y counts from the top."""
    rows = image[2]
    return tuple(rows[y][x * 4:x * 4 + 4])


def distinct_colors(image, limit=1000):
    """How many different RGBA values the image holds (counting stops at limit)."""
    seen = set()
    width, _, rows = image
    for row in rows:
        for x in range(width):
            seen.add(row[x * 4:x * 4 + 4])
            if len(seen) >= limit:
                return len(seen)
    return len(seen)
