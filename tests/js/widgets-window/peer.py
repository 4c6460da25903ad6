#!/usr/bin/env python3
"""Looks at the test's X server: each time the game writes grab-N into the writable folder, the
colours of a few points of the screen go to seen-N.json there (the game's window is at the
screen's top left). usage: peer.py WRITABLE; prints one line when ready, exits when its standard
input closes."""
import ctypes
import json
import os
import sys
import threading
import time

POINTS = [(50, 100), (150, 140), (240, 30), (320, 30), (240, 90), (320, 90)]
writable = sys.argv[1]


def grab():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, 400, 300, 0xFFFFFFFF, 2)
    seen = {}
    for x, y in POINTS:
        pixel = x11.XGetPixel(image, x, y)
        seen["%d,%d" % (x, y)] = [(pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(display)
    return seen


def watch():
    step = 1
    while True:
        if os.path.exists(os.path.join(writable, "grab-%d" % step)):
            # What the game asked for is drawn on its next turns (the game asks again if not).
            time.sleep(0.2)
            # Written aside and renamed, so the game never reads a half-written file.
            seen = os.path.join(writable, "seen-%d.json" % step)
            with open(seen + ".tmp", "w") as f:
                json.dump(grab(), f)
            os.replace(seen + ".tmp", seen)
            step += 1
        time.sleep(0.05)


threading.Thread(target=watch, daemon=True).start()
print("ready", flush=True)
sys.stdin.read()
