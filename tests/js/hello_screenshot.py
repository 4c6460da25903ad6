#!/usr/bin/env python3
"""The sample game draws its scene: background, quad, checkerboard, corner colours and the white
label under the quad.

usage: hello_screenshot.py GAMEAPP GAME_DIR WORK_DIR

Runs the sample headless with --screenshot and checks the colours of the PNG at known points,
with a tolerance that covers the view's 16-bit colour format and rasterisation. The expected
colours come from the scene that samples/hello/main.js describes (quad corners, checkerboard,
corner colours, background); keep the two in step.
"""
import os
import shutil
import subprocess
import sys

from pngread import pixel, png_pixels

# Points, scale 2: the script must size its viewport in pixels, not points.
SIZE_POINTS = (100, 80)
SCALE = 2
TOLERANCE = 12

BACKGROUND = (0.1, 0.15, 0.3)
QUAD = (-0.6, -0.4, 0.6, 0.4)                      # clip-space left, bottom, right, top
CORNER_COLORS = {                                  # 0..255 per channel
    "bottom_left": (255, 64, 64),
    "bottom_right": (64, 255, 64),
    "top_right": (64, 64, 255),
    "top_left": (255, 255, 255),
}
CHECKER = 8
LIGHT, DARK = 255, 96
LABEL_CENTRE = 0.84          # the label's middle, as a fraction of the height from the top
LABEL_HALF_HEIGHT = 0.12     # rows above and below it that the text may cover, same unit


def quad_color(u, v):
    """The vertex colour interpolated over the quad's two triangles (0, 1, 2) and (0, 2, 3)."""
    c = CORNER_COLORS
    if u >= v:
        weights = ((c["bottom_left"], 1 - u), (c["bottom_right"], u - v), (c["top_right"], v))
    else:
        weights = ((c["bottom_left"], 1 - v), (c["top_right"], u), (c["top_left"], v - u))
    return tuple(sum(color[i] * w for color, w in weights) for i in range(3))


def expected_at(width, height, x, y):
    """What the sample should show at pixel (x, y), y from the top, or None on an edge."""
    clip_x = (x + 0.5) / width * 2 - 1
    clip_y = 1 - (y + 0.5) / height * 2
    left, bottom, right, top = QUAD
    if not (left <= clip_x <= right and bottom <= clip_y <= top):
        return tuple(round(c * 255) for c in BACKGROUND) + (255,)
    u = (clip_x - left) / (right - left)
    v = (clip_y - bottom) / (top - bottom)
    texel = (int(u * CHECKER), int(v * CHECKER))
    level = LIGHT if sum(texel) % 2 == 0 else DARK
    return tuple(round(c * level / 255) for c in quad_color(u, v)) + (255,)


def points(width, height):
    """Pixels at the centres of a few checker squares (corners, middle, both parities) and in
    the background on every side of the quad."""
    left, bottom, right, top = QUAD
    result = []
    for cx, cy in ((0, 0), (7, 0), (0, 7), (7, 7), (3, 4), (4, 4), (2, 5), (5, 1)):
        u, v = (cx + 0.5) / CHECKER, (cy + 0.5) / CHECKER
        clip_x = left + u * (right - left)
        clip_y = bottom + v * (top - bottom)
        result.append((int((clip_x + 1) / 2 * width), int((1 - clip_y) / 2 * height)))
    result += [(2, 2), (width - 3, height - 3), (width // 2, 3), (3, height // 2),
               (width - 4, height // 2), (width // 2, height - 4)]
    return result


def main():
    gameapp, game, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    screenshot = os.path.join(work, "hello.png")
    command = [gameapp, "--root", game, "--writable", os.path.join(work, "writable"), "--frames", "5",
               "--size", "%dx%d" % SIZE_POINTS, "--scale", str(SCALE), "--screenshot", screenshot]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=100)
    output = result.stdout.decode("utf-8", "replace")
    print(output)
    if result.returncode != 0:
        print("hello_screenshot: gameapp exited with %d" % result.returncode)
        return 1
    for needed in ("JS: hello: frame 1 at ", "E/renderer", "W/renderer"):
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
    for x, y in points(width, height):
        want, got = expected_at(width, height, x, y), pixel(image, x, y)
        ok = all(abs(a - b) <= TOLERANCE for a, b in zip(want, got))
        failures += not ok
        print("hello_screenshot: %s at %d,%d: expected %r, got %r" % ("ok" if ok else "WRONG", x, y, want, got))
    if failures:
        print("hello_screenshot: %d points differ" % failures)
        return 1
    # The label: white glyph pixels in its band under the quad (the quad has white texels too).
    top = int((LABEL_CENTRE - LABEL_HALF_HEIGHT) * height)
    bottom = int((LABEL_CENTRE + LABEL_HALF_HEIGHT) * height)
    white = {"in": 0, "out": 0}
    for y in range(height):
        for x in range(width):
            if all(c >= 220 for c in pixel(image, x, y)[:3]):
                white["in" if top <= y <= bottom else "out"] += 1
    print("hello_screenshot: label pixels %d in its band, %d white pixels elsewhere" % (white["in"], white["out"]))
    if white["in"] < 100:
        print("hello_screenshot: the label is missing")
        return 1
    print("hello_screenshot: the scene is drawn")
    return 0


if __name__ == "__main__":
    sys.exit(main())
