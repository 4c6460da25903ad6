#!/usr/bin/env python3
"""The person at the keyboard: waits for the game to show each box (it writes step-N into the
writable folder), then types, presses keys and clicks with xdotool on the test's X server.
usage: peer.py WRITABLE; prints one line when ready, exits when its standard input closes."""
import os
import subprocess
import sys
import threading
import time

writable = sys.argv[1]


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, check=True, timeout=30).stdout.decode()


last_focus = []


def wait_for(step, other_box=False):
    path = os.path.join(writable, "step-%d" % step)
    deadline = time.time() + 60
    while not os.path.exists(path):
        if time.time() > deadline:
            raise RuntimeError("the game never reached step %d" % step)
        time.sleep(0.05)
    # The box takes the keyboard on the game's next turns: from the game's window, or (a box of
    # the other kind) from the box before it.
    window = xdotool("search", "--sync", "--name", "Pellum Game").split()[0]
    while True:
        focus = xdotool("getwindowfocus").strip()
        if focus != window and not (other_box and last_focus and focus == last_focus[-1]):
            last_focus.append(focus)
            break
        if time.time() > deadline:
            raise RuntimeError("the box of step %d never took the keyboard" % step)
        time.sleep(0.05)
    time.sleep(0.1)


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


def act():
    wait_for(1)
    window = xdotool("search", "--sync", "--name", "Pellum Game").split()[0]
    # Single line, at most 8 units: typing goes on past the limit, then the return key completes.
    xdotool("type", "--delay", "60", "hello world")
    time.sleep(0.3)
    xdotool("key", "Return")
    # Several lines: the return key makes a line break; the confirm button (top right) completes.
    wait_for(2, other_box=True)
    xdotool("type", "--delay", "60", "ab")
    xdotool("key", "Return")
    xdotool("type", "--delay", "60", "c")
    time.sleep(0.3)
    click(window, 290, 139)
    # A click on the game above the box completes it, and is no touch of the game.
    wait_for(3)
    click(window, 100, 50)
    # The button only confirms while confirmHold is set; the return key still completes.
    wait_for(4)
    xdotool("type", "--delay", "60", "pw")
    time.sleep(0.3)
    click(window, 290, 220)
    time.sleep(0.3)
    xdotool("key", "Return")


def main():
    failure = []

    def run():
        try:
            act()
        except Exception as error:  # reported in the game's output through the missing events
            failure.append(error)
            print("peer: %s" % error, file=sys.stderr)

    threading.Thread(target=run, daemon=True).start()
    print("ready", flush=True)
    sys.stdin.read()


main()
