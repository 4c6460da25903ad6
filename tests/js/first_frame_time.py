#!/usr/bin/env python3
"""--first-frame-time prints the monotonic clock's time once, after the first frame was presented.

The sample logs "hello: frame 1" from its first frame's tick; the mark must come after that line
(standard output is line-buffered, standard error unbuffered, both into one pipe), lie between the
start and the end of the process, and appear exactly once. A run paused before its first frame
presents nothing until it resumes, so its mark still follows frame 1.

usage: first_frame_time.py GAMEAPP WORK_DIR
"""
import os
import re
import subprocess
import sys
import time

MARK = re.compile(r"^gameapp: first frame presented at (\d+\.\d{9})$")


def main():
    gameapp, work = sys.argv[1:3]
    os.makedirs(work, exist_ok=True)
    paused = os.path.join(work, "paused-first.txt")
    with open(paused, "w") as f:
        f.write("1 pause\n4 resume\n")
    writable = ["--writable", os.path.join(work, "writable")]
    cases = [
        ("stepped frames", ["--frames", "3", "--first-frame-time"], 1),
        ("paused before the first frame", ["--frames", "6", "--first-frame-time", "--events", paused], 1),
        ("not asked", ["--frames", "2"], 0),
    ]
    failures = 0
    for name, args, marks in cases:
        start = time.clock_gettime(time.CLOCK_MONOTONIC)
        result = subprocess.run([gameapp] + args + writable, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=60)
        end = time.clock_gettime(time.CLOCK_MONOTONIC)
        lines = result.stdout.decode("utf-8", "replace").splitlines()
        found = [(i, float(m.group(1))) for i, m in ((i, MARK.match(l)) for i, l in enumerate(lines)) if m]
        frame1 = next((i for i, l in enumerate(lines) if "hello: frame 1 " in l), None)
        problems = []
        if result.returncode != 0:
            problems.append("exit %d" % result.returncode)
        if len(found) != marks:
            problems.append("%d marks, expected %d" % (len(found), marks))
        for line, at in found:
            if frame1 is None or line < frame1:
                problems.append("the mark comes before the first frame")
            if not start < at < end:
                problems.append("the mark %.6f lies outside the run %.6f..%.6f" % (at, start, end))
        if problems:
            failures += 1
            print("FAIL %s: %s; output:\n%s" % (name, ", ".join(problems), "\n".join(lines)))
        else:
            print("PASS %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
