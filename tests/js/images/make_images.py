#!/usr/bin/env python3
"""Writes the small PNG pictures of the image-loading test game (run once; the files are kept)."""
import os
import struct
import zlib


def png(path, width, height, color_type, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "img")
# 2x2 RGBA: red, green / blue, half-transparent white.
png(os.path.join(here, "rgba.png"), 2, 2, 6, [[255, 0, 0, 255, 0, 255, 0, 255], [0, 0, 255, 255, 255, 255, 255, 128]])
# 2x2 grey: 0, 85 / 170, 255.
png(os.path.join(here, "grey.png"), 2, 2, 0, [[0, 85], [170, 255]])
# 3x1 RGB.
png(os.path.join(here, "rgb.png"), 3, 1, 2, [[10, 20, 30, 40, 50, 60, 70, 80, 90]])
# 2x1 grey with alpha.
png(os.path.join(here, "greyalpha.png"), 2, 1, 4, [[100, 200, 50, 0]])
