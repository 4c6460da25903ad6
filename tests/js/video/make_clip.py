#!/usr/bin/env python3
"""Makes the test videos with FFmpeg's own tools, into a folder (the test's writable folder).

usage: make_clip.py FOLDER

quarters.mp4  2 s of 160x120 H.264 at 10 frames a second in colour quarters: red at the top
              left, green at the top right, blue at the bottom left, white at the bottom right.
narrow.mp4    the same picture 100 pixels wide, whose rows the player pads to 112 pixels.
long.mp4      8 s of the quarters, for tests whose steps must not see the clip end while a busy
              machine holds the game back for a second or two.
truncated.mp4 the first 80 % of quarters.mp4 (its index comes first, its pictures are cut short).
damaged.mp4   quarters.mp4 with its first kilobyte overwritten.
huge.mkv      0.2 s of 20000x2 pixels (lossless FFV1): wider than any GPU texture.
"""
import os
import subprocess
import sys

QUARTERS = ("format=gbrp,geq="
            "r='255*lt(X\\,W/2)*lt(Y\\,H/2)+255*gte(X\\,W/2)*gte(Y\\,H/2)':"
            "g='255*gte(X\\,W/2)*lt(Y\\,H/2)+255*gte(X\\,W/2)*gte(Y\\,H/2)':"
            "b='255*lt(X\\,W/2)*gte(Y\\,H/2)+255*gte(X\\,W/2)*gte(Y\\,H/2)'")


def ffmpeg(source, output, codec):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source] + codec +
                   [output], check=True, timeout=60)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    h264 = ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "5", "-movflags", "+faststart"]
    quarters = os.path.join(folder, "quarters.mp4")
    ffmpeg("nullsrc=s=160x120:r=10:d=2," + QUARTERS, quarters, h264)
    ffmpeg("nullsrc=s=100x60:r=10:d=2," + QUARTERS, os.path.join(folder, "narrow.mp4"), h264)
    ffmpeg("nullsrc=s=160x120:r=10:d=8," + QUARTERS, os.path.join(folder, "long.mp4"), h264)
    ffmpeg("color=c=red:s=20000x2:r=5:d=0.2", os.path.join(folder, "huge.mkv"), ["-c:v", "ffv1"])
    with open(quarters, "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "truncated.mp4"), "wb") as f:
        f.write(data[:len(data) * 8 // 10])
    with open(os.path.join(folder, "damaged.mp4"), "wb") as f:
        f.write(bytes((i * 37 + 11) & 0xFF for i in range(1024)) + data[1024:])


if __name__ == "__main__":
    main()
