#!/usr/bin/env python3
"""Runs one script-level test game with the real gameapp and checks what its scripts saw.

usage: run_game.py GAMEAPP GAME_DIR WORK_DIR

GAME_DIR/test.json: {"frames": N, "events": "events.txt" (optional), "args": [...],
"expect": [regex, ...], "crashReports": count (optional), "reject": [regex, ...] (optional),
"maxRssMB": the largest peak memory (resident set) a run of gameapp may reach (optional),
"runs": [{"args": [...], "events": "...", "expect": [...]}, ...] (optional), "setup": [["mkdir", path],
["write", path, text], ["link", path, target], ["chmod", path, octal mode text], ...] (optional,
paths in the writable folder, done before the first run), "sqlite": [{"db":
path in the writable folder, "query": SQL, "expect": the sqlite3 tool's output}, ...] (optional),
"missingLibraries": [soname, ...] (optional: empty files of these names come first on
LD_LIBRARY_PATH, so that loading them on first use fails), "display": "xvfb" or "none" (optional: the
runs, and the peer, get an X server of their own started for the test, without GTK's accessibility
bridge, or no display at all),
"prepare": [[script, arguments...], ...] (optional: Python scripts relative to GAME_DIR run with the
writable folder as their first argument before the first run, for files made at test time),
"lsanOptions": text (optional: added to LSAN_OPTIONS under the sanitizers; games that host WebKitGTK
give "use_tls=0", as the leak checker cannot read the thread-local storage of WebKit's threads), "program": name of the CMake target
of the program to run when it is not gameapp (read by tests/CMakeLists.txt), "path": [folder relative
to GAME_DIR, ...] (optional: put first on PATH, so that programs gameapp starts by name can be
stand-ins), "programTree": [script, arguments...] (optional, top-level or a run's own: a Python
script relative to GAME_DIR run as `script GAMEAPP FOLDER arguments...`, which lays out FOLDER as a
tree of its own around a link to gameapp of the same name; that link is the program run, so that
what gameapp finds beside itself can differ)}. gameapp runs with RUN_GAME_WRITABLE set to the
writable folder, for such stand-ins to write to.
A script may also check what the engine prints during a call (error reports): between its lines
"JS: LOG-BEGIN <name as JSON>" and "JS: LOG-END <[name, pattern] as JSON>" (test-adapter.js's
expectLog), the output other than "JS: " lines must match the regular expression as a whole.
The game passes when every run of gameapp exits 0 (or with the run's "exitCode", top-level or its
own; such a run need print no PASS line), prints at least one "JS: PASS" line and no "JS: FAIL"
line, every expected regex matches (a run's own "expect" its output, the top-level one all
output), no "reject" regex matches, and each "sqlite" query gives its text. "runs" runs the game
several times over the same writable folder (each run's args follow the top-level ones).
tests/js/common/update/ is copied into the writable folder's "update/" first, with the sample's adapter
plus tests/js/common/test-adapter.js as its jsb-adapter/jsb-builtin.js (without jsb.registerNativeRef
and jsb.unregisterNativeRef when RUN_GAME_WITHOUT_NATIVE_REF is set in the environment). With "httpServer":
true, GAME_DIR is also served over HTTP on 127.0.0.1 while the game runs, and the server's base URL
("http://127.0.0.1:PORT/") is written to the writable folder's "http_base.txt". With "peer": a
script path relative to GAME_DIR, that script is started with the writable folder as its argument
before the game runs; it prints one line when it is ready and exits when its standard input closes.
"""
import functools
import glob
import http.server
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import threading


def start_xvfb():
    """An X server of the test's own: (process, DISPLAY value)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


def logged_output_failures(output):
    """What the engine printed inside each LOG-BEGIN / LOG-END pair, checked against its pattern."""
    failures = []
    name, lines = None, []
    for line in output.splitlines():
        if line.startswith("JS: LOG-BEGIN "):
            name, lines = json.loads(line[len("JS: LOG-BEGIN "):]), []
        elif line.startswith("JS: LOG-END "):
            ended, pattern = json.loads(line[len("JS: LOG-END "):])
            text = "".join(l + "\n" for l in lines)
            if ended != name:
                failures.append("LOG-END %r without its LOG-BEGIN" % ended)
            elif not re.fullmatch(pattern, text, re.M):
                failures.append("the output of %s is %r, which does not match %r" % (name, text, pattern))
            name = None
        elif name is not None and not line.startswith("JS: "):
            lines.append(line)
    if name is not None:
        failures.append("LOG-BEGIN %r without its LOG-END" % name)
    return failures


def main():
    gameapp, game, work = sys.argv[1:4]
    with open(os.path.join(game, "test.json")) as f:
        spec = json.load(f)
    shutil.rmtree(work, ignore_errors=True)
    writable = os.path.join(work, "writable")
    here = os.path.dirname(os.path.abspath(__file__))
    shutil.copytree(os.path.join(here, "common", "update"), os.path.join(writable, "update"))
    # The games run on the sample's own adapter plus the test helpers.
    adapter = os.path.join(writable, "update", "jsb-adapter", "jsb-builtin.js")
    os.makedirs(os.path.dirname(adapter), exist_ok=True)
    with open(adapter, "w") as out:
        for part in (os.path.join(here, "..", "..", "samples", "hello", "jsb-adapter", "jsb-builtin.js"),
                     os.path.join(here, "common", "test-adapter.js")):
            with open(part) as f:
                out.write(f.read() + "\n")
        if os.environ.get("RUN_GAME_WITHOUT_NATIVE_REF"):
            # An adapter that leaves jsb.registerNativeRef out: native code must keep the
            # functions it calls back by itself.
            out.write("delete jsb.registerNativeRef;\ndelete jsb.unregisterNativeRef;\n")

    for step in spec.get("setup", []):
        path = os.path.join(writable, step[1])
        if step[0] == "mkdir":
            os.makedirs(path, exist_ok=True)
        elif step[0] == "write":
            with open(path, "w") as f:
                f.write(step[2])
        elif step[0] == "link":
            os.symlink(step[2], path)
        elif step[0] == "chmod":
            os.chmod(path, int(step[2], 8))

    for step in spec.get("prepare", []):
        subprocess.run([sys.executable, os.path.join(game, step[0]), writable] + step[1:], check=True, timeout=60)

    env = dict(os.environ, RUN_GAME_WRITABLE=writable)
    if spec.get("missingLibraries"):
        broken = os.path.join(work, "broken-libraries")
        os.makedirs(broken, exist_ok=True)
        for soname in spec["missingLibraries"]:
            open(os.path.join(broken, soname), "w").close()
        env["LD_LIBRARY_PATH"] = broken
    if spec.get("lsanOptions"):
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), spec["lsanOptions"]]))
    xvfb = None
    if spec.get("display") == "xvfb":
        xvfb, env["DISPLAY"] = start_xvfb()
        env.pop("WAYLAND_DISPLAY", None)
        # No accessibility bridge: with no session bus beside the test's own X server, GTK's
        # bridge has D-Bus fork a launcher, and under the sanitizers the forked copy of the game
        # can stop for good inside the allocator (another thread held its lock at the fork),
        # leaving the game waiting for it.
        env["NO_AT_BRIDGE"] = "1"
    elif spec.get("display") == "none":
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
    if spec.get("path"):
        folders = [os.path.join(os.path.abspath(game), folder) for folder in spec["path"]]
        env["PATH"] = os.pathsep.join(folders + [env.get("PATH", "")])

    server = None
    if spec.get("httpServer"):
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=game)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        with open(os.path.join(writable, "http_base.txt"), "w") as f:
            f.write("http://127.0.0.1:%d/" % server.server_address[1])

    peer = None
    if spec.get("peer"):
        peer = subprocess.Popen([sys.executable, os.path.join(game, spec["peer"]), writable],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        if not peer.stdout.readline():
            print("run_game: the peer did not start")
            return 1

    failures = []
    outputs = []
    for number, run in enumerate(spec.get("runs", [{}]), 1):
        program = gameapp
        tree = run.get("programTree", spec.get("programTree"))
        if tree:
            folder = os.path.join(work, "program-%d" % number)
            subprocess.run([sys.executable, os.path.join(game, tree[0]), gameapp, folder] + tree[1:], check=True,
                           timeout=60)
            program = os.path.join(folder, os.path.basename(gameapp))
        command = [program, "--root", game, "--writable", writable, "--frames", str(spec.get("frames", 30))]
        events = run.get("events", spec.get("events"))
        if events:
            command += ["--events", os.path.join(game, events)]
        command += spec.get("args", []) + run.get("args", [])
        prefix = "run %d: " % number if "runs" in spec else ""
        try:
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=100, env=env)
        except subprocess.TimeoutExpired as timeout:
            # What the run printed shows where it stopped; the X server and the peers still stop.
            print((timeout.output or b"").decode("utf-8", "replace"))
            failures.append(prefix + "gameapp did not end within 100 seconds")
            continue
        # The largest resident set of the children that have ended: the runs of gameapp so far.
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
        output = result.stdout.decode("utf-8", "replace")
        print(output)
        outputs.append(output)
        exit_code = run.get("exitCode", spec.get("exitCode", 0))
        if result.returncode != exit_code:
            failures.append(prefix + "gameapp exited with %d, expected %d" % (result.returncode, exit_code))
        if exit_code == 0 and not re.search(r"^JS: PASS ", output, re.M):
            failures.append(prefix + "no PASS line")
        failures += [prefix + "script check failed: " + line for line in re.findall(r"^JS: FAIL .*$", output, re.M)]
        if "maxRssMB" in spec:
            print("run_game: gameapp's memory peaked at %d MB" % peak_mb)
        if "maxRssMB" in spec and peak_mb > spec["maxRssMB"]:
            failures.append(prefix + "gameapp's memory peaked at %d MB, more than %d MB" % (peak_mb, spec["maxRssMB"]))
        for pattern in run.get("expect", []):
            if not re.search(pattern, output, re.M):
                failures.append(prefix + "output does not match: " + pattern)
        failures += [prefix + failure for failure in logged_output_failures(output)]
    if server:
        server.shutdown()
        server.server_close()
    if peer:
        peer.stdin.close()
        peer.wait(timeout=30)
    if xvfb:
        xvfb.terminate()
        xvfb.wait(timeout=30)
    output = "".join(outputs)
    for pattern in spec.get("expect", []):
        if not re.search(pattern, output, re.M):
            failures.append("output does not match: " + pattern)
    for pattern in spec.get("reject", []):
        for match in re.finditer(pattern, output, re.M):
            failures.append("output matches what it must not: %s (%r)" % (pattern, match.group(0)))
    for check in spec.get("sqlite", []):
        query = subprocess.run(["sqlite3", os.path.join(writable, check["db"]), check["query"]],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        text = query.stdout.decode("utf-8", "replace")
        if query.returncode != 0 or text != check["expect"]:
            failures.append("sqlite3 %s %r gave %r, expected %r" % (check["db"], check["query"], text, check["expect"]))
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
