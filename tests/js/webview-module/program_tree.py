#!/usr/bin/env python3
"""Lays out a program folder as gameapp's own (the program, and webview-extension/ beside it,
where it loads the web view's page module from) with a page module that is not the game's.

usage: program_tree.py GAMEAPP FOLDER KIND

KIND  short    a few bytes: the loader refuses it and WebKit goes on without it
      cut      the real module cut after its headers, which name code past the end: a page
               process dies loading it
      foreign  a module that loads and answers the game's question with a token of its own
               (ForeignPageModule.cpp, built into the build folder's tests/webview-foreign-module/)
"""
import os
import shutil
import struct
import sys

MODULE = "libpellum_webview_files.so"


def main():
    gameapp, folder, kind = sys.argv[1:4]
    build = os.path.dirname(os.path.abspath(gameapp))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "webview-extension"))
    program = os.path.join(folder, os.path.basename(gameapp))
    try:
        # The program finds the module beside the path it was started from: a link of the
        # file, not a symbolic one, which would lead back to the build folder.
        os.link(gameapp, program)
    except OSError:
        shutil.copy2(gameapp, program)
    module = os.path.join(folder, "webview-extension", MODULE)
    if kind == "short":
        with open(module, "wb") as f:
            f.write(b"\x7fELF")
    elif kind == "cut":
        with open(os.path.join(build, "webview-extension", MODULE), "rb") as f:
            data = f.read()
        # 64-bit ELF: where the program headers start, the size of one and their count.
        offset, = struct.unpack_from("<Q", data, 0x20)
        size, count = struct.unpack_from("<HH", data, 0x36)
        with open(module, "wb") as f:
            f.write(data[:offset + size * count])
    elif kind == "foreign":
        shutil.copy(os.path.join(build, "tests", "webview-foreign-module", "libforeign_page_module.so"), module)
    else:
        sys.exit("program_tree.py: unknown kind " + kind)


main()
