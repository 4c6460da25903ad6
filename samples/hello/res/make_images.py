#!/usr/bin/env python3
"""Writes the sample's PNG pictures (run once; the files are kept). The colours here are the ones
tests/js/hello_screenshot.py expects on screen: keep the two in step."""
import os
import struct
import zlib

# RGBA colours of the pictures.
CHECKER_LIGHT = (250, 210, 70, 255)
CHECKER_DARK = (40, 90, 200, 255)
PANEL_BORDER = (30, 140, 60, 255)
PANEL_FILL = (215, 240, 215, 255)
GLASS = (230, 30, 30, 128)
STRIPE_A = (250, 130, 20, 255)
STRIPE_B = (250, 250, 250, 255)
MASK = (255, 255, 255, 255)


def png(path, width, height, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y), y from the top, is pixel(x, y)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))
    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    # 8 x 8 squares of one texel each.
    png(os.path.join(here, "checker.png"), 8, 8,
        lambda x, y: CHECKER_LIGHT if (x + y) % 2 == 0 else CHECKER_DARK)
    # A 12 x 12 panel with a 4-texel border: the nine slices are 4 texels wide.
    png(os.path.join(here, "panel.png"), 12, 12,
        lambda x, y: PANEL_FILL if 4 <= x < 8 and 4 <= y < 8 else PANEL_BORDER)
    png(os.path.join(here, "glass.png"), 4, 4, lambda x, y: GLASS)
    # Four horizontal stripes, two texels high each.
    png(os.path.join(here, "stripes.png"), 2, 8, lambda x, y: STRIPE_A if (y // 2) % 2 == 0 else STRIPE_B)
    png(os.path.join(here, "mask.png"), 2, 2, lambda x, y: MASK)


if __name__ == "__main__":
    main()
