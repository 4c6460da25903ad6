#!/usr/bin/env python3
"""Writes res/claims-8192.jpg: an 8 x 8 colour JPEG made by cjpeg (libjpeg's own encoder) whose
frame header is then changed to claim 8192 x 8192 pixels. Readers accept the size (it is within
the limits) and decode the rest of the picture as missing data: a few hundred bytes that cost a
decoder hundreds of megabytes."""
import os
import struct
import subprocess

here = os.path.dirname(os.path.abspath(__file__))
ppm = b"P6\n8 8\n255\n" + bytes((i * 4) % 256 for i in range(8 * 8 * 3))
jpeg = subprocess.run(["cjpeg", "-quality", "50"], input=ppm, stdout=subprocess.PIPE, check=True).stdout
sof = jpeg.index(b"\xff\xc0")
# SOF0: marker, length (2), precision (1), height (2), width (2).
patched = jpeg[:sof + 5] + struct.pack(">HH", 8192, 8192) + jpeg[sof + 9:]
with open(os.path.join(here, "res", "claims-8192.jpg"), "wb") as f:
    f.write(patched)
print(len(patched), "bytes")
