#!/usr/bin/env python3
"""The sample game draws its scene through the renderer: background, nine-slice panel,
checkerboard under a half-transparent pane, striped cloth clipped by a mask, sparks of a particle
emitter, a dark label on the panel, a Spine skeleton and its cached copy standing on the panel.

usage: hello_screenshot.py GAMEAPP GAME_DIR WORK_DIR

Runs the sample headless with --screenshot and checks the colours of the PNG at known points,
with a tolerance that covers the view's 16-bit colour format and rasterisation. The layout comes
from samples/hello/main.js (fractions of the screen) and the colours from
samples/hello/res/make_images.py and make_skeleton.py; keep them in step. The pane and the cloth move with the
frame count; the points checked stay under them, or clear of them, on every frame. No point is
checked near the places main.js keeps for an emitter (0.5 w, 0.5 h) and the label (0.5 w, 0.15 h);
around the emitter some pixels must show sparks, and the label is checked as a count of its dark
pixels in a band around it.
"""
import math
import os
import shutil
import subprocess
import sys

from pngread import pixel, png_pixels

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "hello", "res"))
import make_images as colors  # noqa: E402
import make_skeleton as hopper  # noqa: E402

# Points, scale 2: the script must size its scene in pixels, not points.
SIZE_POINTS = (100, 80)
SCALE = 2
TOLERANCE = 12
# Frames come at this rate, so the PNG files load while the game runs.
FRAMES, FPS = 30, 30

BACKGROUND = tuple(round(c * 255) for c in (0.1, 0.15, 0.3)) + (255,)


def rgb(c):
    return tuple(c[:3]) + (255,)


def over(src, dst):
    """src (straight alpha) blended over an opaque dst."""
    a = src[3] / 255.0
    return tuple(round(s * a + d * (1 - a)) for s, d in zip(src[:3], dst[:3])) + (255,)


def expectations(w, h):
    """(name, x, y from the bottom, colour) for a w x h pixel screen."""
    out = [
        ("background, bottom left", 2, 2, BACKGROUND),
        ("background, top", w // 2, h - 3, BACKGROUND),
        ("background, right", w - 3, h // 2, BACKGROUND),
    ]
    # The panel: 8-pixel borders that keep their width, the middle stretched.
    left, bottom, right, top = 0.05 * w, 0.05 * h, 0.95 * w, 0.45 * h
    border = max(4, round(0.05 * min(w, h)))
    out += [
        ("panel left border", int(left + border / 2), int((bottom + top) / 2), rgb(colors.PANEL_BORDER)),
        ("panel top border", int(w / 2), int(top - border / 2), rgb(colors.PANEL_BORDER)),
        ("panel right border", int(right - border / 2), int(bottom + border / 2), rgb(colors.PANEL_BORDER)),
        ("panel middle", int(w / 2), int((bottom + top) / 2), rgb(colors.PANEL_FILL)),
        ("panel middle next to the border", int(left + border * 1.5), int((bottom + top) / 2), rgb(colors.PANEL_FILL)),
    ]
    # The checkerboard: 8 x 8 texels over its rectangle, the picture's first row on top.
    cl, cb, cr, ct = 0.08 * w, 0.55 * h, 0.42 * w, 0.92 * h

    def texel_centre(col, row):
        return int(cl + (col + 0.5) * (cr - cl) / 8), int(ct - (row + 0.5) * (ct - cb) / 8)

    def checker(col, row):
        return rgb(colors.CHECKER_LIGHT if (col + row) % 2 == 0 else colors.CHECKER_DARK)

    for col, row in ((0, 0), (1, 0), (0, 7), (1, 3), (2, 6)):
        x, y = texel_centre(col, row)
        out.append(("checker %d,%d" % (col, row), x, y, checker(col, row)))
    # The pane slides 0.04 w either side of 0.34 w and is 0.16 w wide: column 6 lies under it on
    # every frame, at rows 3 and 4.
    for col, row in ((6, 3), (6, 4)):
        x, y = texel_centre(col, row)
        out.append(("pane over checker %d,%d" % (col, row), x, y, over(colors.GLASS, checker(col, row))))
    # The pane's centre follows 0.34 w + 0.04 w sin(0.05 frame): near frame 30 it has moved right by
    # almost 0.04 w, so it covers a point right of where it started and has left one on its left.
    pane_x = 0.34 * w + 0.04 * w * math.sin(0.05 * FRAMES)
    pane_y = 0.735 * h
    start_x = 0.34 * w + 0.04 * w * math.sin(0.05)
    right_x = int((start_x + pane_x) / 2 + 0.08 * w)
    left_x = int((start_x + pane_x) / 2 - 0.08 * w)
    col = int((left_x + 0.5 - cl) / (cr - cl) * 8)
    out += [
        ("pane moved over the background", right_x, int(pane_y), over(colors.GLASS, BACKGROUND)),
        ("pane moved off checker column %d" % col, left_x, texel_centre(col, 3)[1], checker(col, 3)),
    ]
    # The window: cloth with horizontal stripes shows inside the mask only; the cloth always
    # covers the window and reaches past it.
    wl, wb, wr, wt = 0.58 * w, 0.6 * h, 0.92 * w, 0.88 * h
    sb, st = 0.52 * h, 0.96 * h

    def stripe(s):
        return rgb(colors.STRIPE_A if s % 2 == 0 else colors.STRIPE_B)

    for s in (1, 2):
        y = int(st - (s + 0.5) * (st - sb) / 4)
        out.append(("cloth stripe %d in the window" % s, int((wl + wr) / 2), y, stripe(s)))
        out.append(("cloth stripe %d, window's left side" % s, int(wl + 3), y, stripe(s)))
    out += [
        ("cloth clipped below the window", int((wl + wr) / 2), int((sb + wb) / 2), BACKGROUND),
        ("cloth clipped above the window", int((wl + wr) / 2), int((wt + st) / 2), BACKGROUND),
        ("cloth clipped left of the window", int(wl - 3), int((wb + wt) / 2), BACKGROUND),
    ]
    # The skeletons: root at 0.27 h, 0.15 h per 100 units, the torso straight up from the hip;
    # the walk bobs the hip by at most 3 units, far less than the head's and the torso's size.
    scale = 0.15 * h / 100
    for name, x in (("skeleton", 0.25 * w), ("cached skeleton", 0.75 * w)):
        out += [
            ("%s head" % name, int(x), int(0.27 * h + (hopper.HIP_Y + hopper.HEAD_CENTRE) * scale), rgb(hopper.HEAD)),
            ("%s torso" % name, int(x), int(0.27 * h + (hopper.HIP_Y + hopper.TORSO_POINT) * scale), rgb(hopper.BODY)),
            ("%s, panel beside it" % name, int(x + 30 * scale), int(0.27 * h + (hopper.HIP_Y + hopper.HEAD_CENTRE) * scale),
             rgb(colors.PANEL_FILL)),
        ]
    return out


def main():
    gameapp, game, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    screenshot = os.path.join(work, "hello.png")
    command = [gameapp, "--root", game, "--writable", os.path.join(work, "writable"),
               "--frames", str(FRAMES), "--fps", str(FPS),
               "--size", "%dx%d" % SIZE_POINTS, "--scale", str(SCALE), "--screenshot", screenshot]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=100)
    output = result.stdout.decode("utf-8", "replace")
    print(output)
    if result.returncode != 0:
        print("hello_screenshot: gameapp exited with %d" % result.returncode)
        return 1
    for needed in ("JS: hello: frame 1 at ", "JS: hello: scene ready at frame ", "E/renderer", "W/renderer",
                   "Uncaught Exception", "could not be loaded"):
        present = needed in output
        if present != needed.startswith("JS:"):
            print("hello_screenshot: the output %s %r" % ("lacks" if not present else "has", needed))
            return 1

    image = png_pixels(screenshot)
    width, height = image[0], image[1]
    if (width, height) != (SIZE_POINTS[0] * SCALE, SIZE_POINTS[1] * SCALE):
        print("hello_screenshot: the screenshot is %dx%d" % (width, height))
        return 1
    failures = 0
    for name, x, y, want in expectations(width, height):
        got = pixel(image, x, height - 1 - y)
        ok = all(abs(a - b) <= TOLERANCE for a, b in zip(want, got))
        failures += not ok
        print("hello_screenshot: %s: %s at %d,%d: expected %r, got %r" % ("ok" if ok else "WRONG", name, x, y, want, got))
    # The sparks circle the emitter between the pictures and the panel: some of them show there
    # in their yellow-to-red colours (they move, so no single point is checked).
    room = min(0.05 * height, 0.08 * width)
    box = range(int(-0.8 * room), int(0.8 * room) + 1)
    sparks = sum(1 for dy in box for dx in box if pixel(image, width // 2 + dx, height - 1 - (height // 2 + dy))[0] > 150)
    print("hello_screenshot: %d spark pixels around the emitter" % sparks)
    failures += sparks == 0
    if failures:
        print("hello_screenshot: %d checks fail" % failures)
        return 1
    # The label: glyph pixels (darker than anything else on the panel) in a band around its
    # node, and none on the panel outside that band.
    inside = outside = 0
    for y in range(int(0.05 * height) + 1, int(0.45 * height)):
        for x in range(int(0.1 * width), int(0.9 * width)):
            if max(pixel(image, x, height - 1 - y)[:3]) < 110:
                if 0.06 * height <= y <= 0.26 * height:
                    inside += 1
                else:
                    outside += 1
    print("hello_screenshot: label pixels %d in its band, %d outside" % (inside, outside))
    if inside < 30 or outside:
        print("hello_screenshot: the label is missing or misplaced")
        return 1
    print("hello_screenshot: the scene is drawn")
    return 0


if __name__ == "__main__":
    sys.exit(main())
