#!/usr/bin/env python3
"""A game that needs none of the libraries loaded on first use never loads them.

The sample runs headless for a few frames with the dynamic loader listing every file it loads
(LD_DEBUG=files); none of the libraries that wait for their first use (network, JPEG and other
picture formats, fonts registered at run time, the canvas, audio, video, web views, the window)
may be among them, nor may the run log that one could not be loaded. The scripts that use them
are tested elsewhere: this checks only that start-up leaves them alone.

usage: first_use_libraries.py GAMEAPP GAME_DIR WORK_DIR
"""
import os
import re
import subprocess
import sys

FIRST_USE = ["libjpeg.so", "libtiff.so", "libwebp.so", "libfontconfig.so", "libwebsockets.so", "libcurl.so",
             "libX11.so", "libcairo.so", "libpango-1.0.so", "libopenal.so", "libsndfile.so", "libavformat.so",
             "libgtk-3.so", "libwebkit2gtk-4.1.so"]


def main():
    gameapp, game, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, LD_DEBUG="files")
    result = subprocess.run([gameapp, "--root", game, "--frames", "3", "--writable", os.path.join(work, "writable")],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=60)
    output = result.stdout.decode("utf-8", "replace")
    loaded = set(m.group(1).rsplit("/", 1)[-1] for m in re.finditer(r"\bfile=(\S+?);? ", output))
    problems = []
    if result.returncode != 0:
        problems.append("exit %d" % result.returncode)
    if "libnode.so" not in " ".join(loaded):
        problems.append("the loader's list is missing (no libnode.so in it)")
    for name in FIRST_USE:
        problems += ["%s was loaded" % file for file in sorted(loaded) if file.startswith(name)]
    if "cannot load " in output:
        problems.append("a library could not be loaded")
    if problems:
        print("FAIL: %s; loaded: %s" % (", ".join(problems), " ".join(sorted(loaded))))
        return 1
    print("PASS: none of %d first-use libraries loaded" % len(FIRST_USE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
