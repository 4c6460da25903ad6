#!/usr/bin/env python3
"""HTTP peer for the downloader tests, on 127.0.0.1 only.

Prints its port on the first line of standard output and exits when standard input closes
(so it never outlives the test program). Body byte i of every generated body is i % 251.

  /bytes/N[?chunk=K&delay=MS&stall=S&norange=1&nolength=1]  N bytes; honours "Range: bytes=A-"
      (206, or 416 when A >= N) unless norange; sends chunks of K bytes with MS ms between them;
      after S bytes of this response it holds the connection for 5 s and closes it; with
      nolength the length is not announced and the body ends when the connection closes.
  /slow?ms=M[&n=N]   waits M ms, then sends N bytes (default 16).
  /status/CODE       answers CODE with a short text body.
  /stats             "max_active=.. requests=.. last_range=.." since /reset; max_active is
                     the most /slow requests waiting at once.
  /reset             clears the statistics.
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

PATTERN = bytes(range(251))
lock = threading.Lock()
stats = {"generation": 0, "max_active": 0, "requests": 0, "last_range": "none"}
# Waiting /slow requests per /reset generation, so that one left over from an earlier test
# does not count in the next.
active = {}


def body(start, end):
    reps = end // len(PATTERN) + 1
    return (PATTERN * reps)[start:end]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, data, headers=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/stats":
            with lock:
                text = "max_active=%d requests=%d last_range=%s" % (
                    stats["max_active"], stats["requests"], stats["last_range"])
            return self.reply(200, text.encode())
        if url.path == "/reset":
            with lock:
                stats.update(generation=stats["generation"] + 1, max_active=0, requests=0, last_range="none")
            return self.reply(200, b"ok")

        with lock:
            stats["requests"] += 1
            stats["last_range"] = self.headers.get("Range", "none").replace(" ", "")
        try:
            self.serve(url.path, query)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def serve(self, path, query):
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            return self.reply(code, ("status %d" % code).encode())
        if path == "/slow":
            # Counted only while waiting: the reply goes out after the count drops, so a
            # client cannot finish a request that is still counted.
            with lock:
                generation = stats["generation"]
                active[generation] = active.get(generation, 0) + 1
                stats["max_active"] = max(stats["max_active"], active[generation])
            try:
                time.sleep(int(query.get("ms", "1000")) / 1000.0)
            finally:
                with lock:
                    active[generation] -= 1
            return self.reply(200, body(0, int(query.get("n", "16"))))
        if path.startswith("/bytes/"):
            return self.serve_bytes(int(path[len("/bytes/"):]), query)
        return self.reply(404, b"no such path")

    def serve_bytes(self, size, query):
        start = 0
        code = 200
        headers = []
        requested = self.headers.get("Range")
        if requested and "norange" not in query and requested.startswith("bytes=") and requested.endswith("-"):
            start = int(requested[len("bytes="):-1])
            if start >= size:
                return self.reply(416, b"", [("Content-Range", "bytes */%d" % size)])
            code = 206
            headers.append(("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size)))
        data = body(start, size)
        chunk = int(query.get("chunk", "65536"))
        delay = int(query.get("delay", "0")) / 1000.0
        stall = int(query["stall"]) if "stall" in query else None

        self.send_response(code)
        if "nolength" in query:
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        sent = 0
        while sent < len(data):
            limit = len(data) if stall is None else min(len(data), stall)
            if sent >= limit:
                self.wfile.flush()
                time.sleep(5)
                self.close_connection = True
                return
            piece = data[sent:min(sent + chunk, limit)]
            self.wfile.write(piece)
            self.wfile.flush()
            sent += len(piece)
            if delay:
                time.sleep(delay)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
