#!/usr/bin/env python3
"""Finds a TCP port on 127.0.0.1 that nothing listens on (bound, then closed) and writes it to
closed_port.txt in the writable folder. usage: peer.py WRITABLE; prints one line when ready,
exits when its standard input closes."""
import os
import socket
import sys

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
with open(os.path.join(sys.argv[1], "closed_port.txt"), "w") as f:
    f.write(str(port))
print("ready", flush=True)
sys.stdin.read()
