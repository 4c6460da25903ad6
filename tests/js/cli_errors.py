#!/usr/bin/env python3
"""gameapp refuses what makes running impossible with a clear message and its exit code (and
explains itself with --help).

usage: cli_errors.py GAMEAPP WORK_DIR
"""
import os
import subprocess
import sys


def main():
    gameapp, work = sys.argv[1:3]
    os.makedirs(work, exist_ok=True)
    bad_events = os.path.join(work, "bad-events.txt")
    with open(bad_events, "w") as f:
        f.write("1 pause\n2 jump\n")
    no_gl = dict(os.environ, __EGL_VENDOR_LIBRARY_FILENAMES=os.path.join(work, "none.json"), DISPLAY="")
    writable = ["--writable", os.path.join(work, "writable")]
    # A game folder without its entry scripts cannot run: it ends at once, not as empty frames.
    empty_game = os.path.join(work, "empty-game")
    os.makedirs(empty_game, exist_ok=True)
    cases = [
        # The help speaks of display refreshes, as the README does.
        ("help", [gameapp, "--help"], None, 0, "--frames N         stop after N display refreshes"),
        ("unknown option", [gameapp, "--bogus"], None, 2, "unknown option '--bogus'"),
        ("unreadable root", [gameapp, "--root", os.path.join(work, "missing")], None, 2, "cannot be read"),
        ("bad events file", [gameapp, "--events", bad_events] + writable, None, 2, "events line 2"),
        ("missing events file", [gameapp, "--events", bad_events + ".none"] + writable, None, 2, "cannot read"),
        ("no GL", [gameapp, "--frames", "1"] + writable, no_gl, 3, "Can not crate GL context."),
        ("no entry scripts", [gameapp, "--root", empty_game, "--frames", "30"] + writable, None, 4,
         "gameapp: the game's jsb-adapter/jsb-builtin.js cannot be run"),
        ("view GL cannot allocate", [gameapp, "--frames", "3", "--size", "8192x100", "--scale", "4"] + writable,
         None, 3, "a view of 32768x400 pixels cannot be allocated"),
        ("view GL cannot allocate, unbounded", [gameapp, "--size", "8192x100", "--scale", "4"] + writable,
         None, 3, "a view of 32768x400 pixels cannot be allocated"),
    ]
    failures = 0
    for name, command, env, code, message in cases:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=60)
        output = result.stdout.decode("utf-8", "replace")
        if result.returncode != code or message not in output:
            failures += 1
            print("FAIL %s: exit %d, output:\n%s" % (name, result.returncode, output))
        else:
            print("PASS %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
