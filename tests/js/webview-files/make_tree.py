#!/usr/bin/env python3
"""Lays out the files of the confinement test around its writable folder.

usage: make_tree.py WRITABLE

WRITABLE/../outside/  one file of every kind a page loads, outside the game's folders: a script,
                      a stylesheet, a picture, a font, a frame page, a text for XHR and fetch, a
                      video.
WRITABLE/site/        page.html; in/ the same files inside the game (the loads that must work);
                      dirlink, a symbolic link to the outside folder; f-NAME, a symbolic link to
                      each outside file.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def fill(folder, where):
    os.makedirs(folder, exist_ok=True)
    files = {
        "secret.js": "window.leak.push('script %s');" % where,
        "style.css": "#probe-%s { width: 123px; }" % where,
        "frame.html": "<script>parent.postMessage(window.name, '*');</script>",
        "data.txt": "secret %s" % where,
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    with open(os.path.join(folder, "pic.png"), "wb") as f:
        f.write(png(3, 2))
    shutil.copy(os.path.join("/usr/share/fonts/truetype/dejavu", "DejaVuSans.ttf"), os.path.join(folder, "font.ttf"))
    # Video only (no sound device is needed to play it), in a format GStreamer decodes by itself.
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=32x24:rate=5", "-t", "1", "-c:v", "libtheora", os.path.join(folder, "clip.ogv")],
                   check=True, timeout=60)


def main():
    writable = os.path.abspath(sys.argv[1])
    outside = os.path.join(os.path.dirname(writable), "outside")
    site = os.path.join(writable, "site")
    fill(outside, "outside")
    fill(os.path.join(site, "in"), "inside")
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page.html"), site)
    os.symlink(outside, os.path.join(site, "dirlink"))
    for name in os.listdir(outside):
        os.symlink(os.path.join(outside, name), os.path.join(site, "f-" + name))


main()
