#!/usr/bin/env python3
"""Leaves the writable folder as a run that died in the middle of installing an update leaves
it: the game keeps its hot-update storage in the writable "update/" folder (searched before the
game's own files), version 1.0.0 is installed there, version 2.0.0 waits complete in
"update_temp/" with its install plan, one of its files is already moved in, and the old
version's dropped file is still there.

usage: make_begun_install.py WRITABLE_DIR"""
import json
import os
import sys


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def manifest(version, files):
    return json.dumps({"version": version, "packageUrl": "http://127.0.0.1:9/",
                       "assets": {name: {"md5": "0" * 32} for name in files}})


def main():
    writable = os.path.abspath(sys.argv[1])
    store = os.path.join(writable, "update") + "/"
    temp = os.path.join(writable, "update_temp") + "/"
    write(store + "project.manifest", manifest("1.0.0", ["src/version.js", "src/rules.js", "src/old.js"]))
    write(store + "src/version.js", "var gameVersion = 1;\n")
    write(store + "src/old.js", "var oldScript = true;\n")
    # Already moved in by the run that died.
    write(store + "src/rules.js", "var rulesVersion = 2;\n")
    write(temp + "src/version.js", "var gameVersion = 2;\n")
    write(temp + "project.manifest", manifest("2.0.0", ["src/version.js", "src/rules.js"]))
    write(temp + "project.manifest.install", json.dumps(
        {"pellum2d-install": 1, "version": "2.0.0", "moves": ["src/rules.js", "src/version.js"],
         "deletes": ["src/old.js"]}))
    write(os.path.join(writable, "installs-begun"), store + "\n")


if __name__ == "__main__":
    main()
