#!/usr/bin/env python3
"""Runs one script-level test game with the real gameapp and checks what its scripts saw.

usage: run_game.py GAMEAPP GAME_DIR WORK_DIR

GAME_DIR/test.json: {"frames": N, "events": "events.txt" (optional), "args": [...],
"expect": [regex, ...], "crashReports": count (optional)}. The game passes when gameapp exits
0, prints at least one "JS: PASS" line and no "JS: FAIL" line, and every expected regex matches
its output. tests/js/common/update/ is copied into the writable folder's "update/" first.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys


def main():
    gameapp, game, work = sys.argv[1:4]
    with open(os.path.join(game, "test.json")) as f:
        spec = json.load(f)
    shutil.rmtree(work, ignore_errors=True)
    writable = os.path.join(work, "writable")
    common = os.path.join(os.path.dirname(os.path.abspath(__file__)), "common", "update")
    shutil.copytree(common, os.path.join(writable, "update"))

    command = [gameapp, "--root", game, "--writable", writable, "--frames", str(spec.get("frames", 30))]
    if "events" in spec:
        command += ["--events", os.path.join(game, spec["events"])]
    command += spec.get("args", [])
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=100)
    output = result.stdout.decode("utf-8", "replace")
    print(output)

    failures = []
    if result.returncode != 0:
        failures.append("gameapp exited with %d" % result.returncode)
    if not re.search(r"^JS: PASS ", output, re.M):
        failures.append("no PASS line")
    failures += ["script check failed: " + line for line in re.findall(r"^JS: FAIL .*$", output, re.M)]
    for pattern in spec.get("expect", []):
        if not re.search(pattern, output, re.M):
            failures.append("output does not match: " + pattern)
    if "crashReports" in spec:
        reports = sorted(glob.glob(os.path.join(writable, "crash-reports", "*.json")))
        if len(reports) != spec["crashReports"]:
            failures.append("%d crash reports, expected %d" % (len(reports), spec["crashReports"]))
        for path in reports:
            with open(path) as f:
                report = json.load(f)
            if report.get("category") != 5 or not report.get("reason"):
                failures.append("bad crash report %s: %r" % (path, report))
    for failure in failures:
        print("run_game: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
