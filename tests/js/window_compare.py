#!/usr/bin/env python3
"""The window path shows the same frame as the headless one.

usage: window_compare.py GAMEAPP XVFB_RUN GAME_DIR WORK_DIR

Runs the game headless and in an X11 window under Xvfb for the same number of frames, each
writing a screenshot (in a window, read from the window's own buffer after the frame was
presented there), and compares the decoded pixels. A frame with (almost) one colour would
make the comparison say nothing, so the headless frame must show a drawn scene first.
"""
import os
import shutil
import subprocess
import sys

from pngread import distinct_colors, pixel, png_pixels

# The view's 16-bit colour reaches a 24-bit window through a blit, which may round a channel
# differently from reading the view back directly.
TOLERANCE = 2

# The sample's background, panel, checkerboard, pane and cloth give about ten flat colours; a
# blank or single-colour frame gives one or two.
MIN_COLORS = 8


# A test game without an adapter of its own runs on the sample's.
SAMPLE_ADAPTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples", "hello", "jsb-adapter")


def main():
    gameapp, xvfb_run, game, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if not os.path.isdir(os.path.join(game, "jsb-adapter")):
        root = os.path.join(work, "root")
        shutil.copytree(game, root)
        shutil.copytree(SAMPLE_ADAPTER, os.path.join(root, "jsb-adapter"))
        game = root
    # Paced frames: the sample shows its sprites once its pictures have loaded in the background,
    # and both runs must have them by their last frame.
    common = [gameapp, "--root", game, "--writable", os.path.join(work, "writable"), "--frames", "10",
              "--fps", "20", "--size", "160x120", "--scale", "1"]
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
    colors = distinct_colors(a)
    if colors < MIN_COLORS:
        print("window_compare: the headless frame has %d colours; nothing was drawn to compare" % colors)
        return 1
    def close(p, q):
        return all(abs(u - v) <= TOLERANCE for u, v in zip(p, q))

    diffs = []
    if a[:2] == b[:2]:
        diffs = [(x, y) for y in range(a[1]) for x in range(a[0]) if not close(pixel(a, x, y), pixel(b, x, y))]
    if a[:2] != b[:2] or diffs:
        print("window_compare: the window frame differs from the headless one")
        if a[:2] == b[:2]:
            x, y = diffs[0]
            print("window_compare: %d pixels differ; first at %d,%d: headless %r, window %r"
                  % (len(diffs), x, y, pixel(a, x, y), pixel(b, x, y)))
        else:
            print("window_compare: sizes %dx%d and %dx%d" % (a[0], a[1], b[0], b[1]))
        return 1
    print("window_compare: same %dx%d frame, %d colours" % (a[0], a[1], colors))
    return 0


if __name__ == "__main__":
    sys.exit(main())
