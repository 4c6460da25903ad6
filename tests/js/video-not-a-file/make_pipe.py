#!/usr/bin/env python3
"""Makes named pipes that nobody ever writes to: WRITABLE/pipe.mp4, and WRITABLE/update/pipe.mp4,
which the file service finds for the plain name "pipe.mp4".

usage: make_pipe.py WRITABLE
"""
import os
import sys

for folder in (sys.argv[1], os.path.join(sys.argv[1], "update")):
    os.makedirs(folder, exist_ok=True)
    os.mkfifo(os.path.join(folder, "pipe.mp4"))
