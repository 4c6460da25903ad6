#!/usr/bin/env python3
"""Serves the writable folder (the videos make_clip.py made) over HTTP on 127.0.0.1 and writes
its base URL to http_base.txt there. usage: serve.py WRITABLE; prints one line when ready, stops
when its standard input closes."""
import functools
import http.server
import os
import sys
import threading

writable = sys.argv[1]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=writable)
handler.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
with open(os.path.join(writable, "http_base.txt"), "w") as f:
    f.write("http://127.0.0.1:%d/" % server.server_address[1])
print("ready", flush=True)
sys.stdin.read()
server.shutdown()
