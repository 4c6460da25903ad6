#!/usr/bin/env python3
"""The window path draws the same frame as the headless one.

usage: window_compare.py GAMEAPP XVFB_RUN GAME_DIR WORK_DIR

Runs the game headless and in an X11 window under Xvfb for the same number of frames, each
writing a screenshot, and compares the decoded pixels.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib


def png_pixels(path):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what gameapp writes) into rows of bytes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color == 6, "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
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


def main():
    gameapp, xvfb_run, game, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    common = [gameapp, "--root", game, "--writable", os.path.join(work, "writable"), "--frames", "10",
              "--size", "160x120", "--scale", "1"]
    headless = os.path.join(work, "headless.png")
    window = os.path.join(work, "window.png")
    for command in (common + ["--screenshot", headless],
                    [xvfb_run, "-a", "-s", "-screen 0 640x480x24"] + common + ["--window", "--screenshot", window]):
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=100)
        print(result.stdout.decode("utf-8", "replace"))
        if result.returncode != 0:
            print("window_compare: %s exited with %d" % (command[0], result.returncode))
            return 1
    a, b = png_pixels(headless), png_pixels(window)
    if a[:2] != b[:2] or a[2] != b[2]:
        print("window_compare: the window frame differs from the headless one")
        return 1
    print("window_compare: same %dx%d frame" % a[:2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
