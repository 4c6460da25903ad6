#!/usr/bin/env python3
"""HTTP and HTTPS peer for the HTTP client and XMLHttpRequest tests, on 127.0.0.1 only.

usage: http_peer.py FOLDER

Makes a self-signed certificate for 127.0.0.1 with openssl (FOLDER/peer.pem, FOLDER/peer.key and
its DER form FOLDER/peer.der), starts an HTTP and an HTTPS server, finds a port nobody listens
on, writes FOLDER/peer.json {"http": base URL, "https": base URL, "closed": base URL, "der": path}
and then prints "ready". Exits when standard input closes (so it never outlives its test).

Paths (on both servers):
  /nf                 404, body "nf"
  /custom             200, header "X-Custom: hello", body "ok"
  /redirect           302 to /final, body "redirect body"
  /final              200, body "final"
  /tofile             302 to file:///etc/hostname
  /bytes              200, the 256 bytes 0..255 (application/octet-stream)
  /json               200, {"a": 1, "b": [true, null]}
  /echo               200, JSON: {"method", "path", "headers": [[name, value], ...], "body"}
  /stall?s=S          sends nothing for S seconds (default 8), then "late"
  /trickle?n=N&ms=M   200 announcing N bytes (default 100), sent one byte every M ms (default
                      500), until done or the client goes away
  /hold?s=S           sends nothing until /release is asked for (or S seconds have passed,
                      default 60), then "released"
  /held               how many /hold requests are waiting now
  /release            answers every /hold request waiting now
  /stats              "max_active=N": the most /stall requests waiting at once since /reset
  /trickling          how many /trickle responses are being sent now
  /reset              clears that count
  /setcookie          200, sets the cookie "token=abc" for the path /
  /big?n=N            200, N bytes of "x"
  /drop?n=N           N bytes, byte i being (i * 31 + 7) % 256: without a Range header it
                      announces all N, sends the first half and drops the connection; with
                      "Range: bytes=A-" it answers 206 with the rest
  /dropranges         the Range headers /drop saw since /reset, one a line ("none" for none)
Every other method than GET answers the same way; HEAD gets no body.
"""
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

lock = threading.Lock()
stalls = {"active": 0, "max_active": 0, "trickling": 0}
holds = {"waiting": 0, "releases": 0}
released = threading.Condition(lock)
drop_ranges = []
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        try:
            self.serve(url.path, query, body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any

    def serve(self, path, query, body):
        if path == "/nf":
            return self.reply(404, b"nf")
        if path == "/custom":
            return self.reply(200, b"ok", [("X-Custom", "hello")])
        if path == "/redirect":
            return self.reply(302, b"redirect body", [("Location", "/final")])
        if path == "/tofile":
            return self.reply(302, b"", [("Location", "file:///etc/hostname")])
        if path == "/final":
            return self.reply(200, b"final")
        if path == "/bytes":
            return self.reply(200, bytes(range(256)), [("Content-Type", "application/octet-stream")])
        if path == "/json":
            return self.reply(200, b'{"a": 1, "b": [true, null]}', [("Content-Type", "application/json")])
        if path == "/echo":
            text = json.dumps({"method": self.command, "path": self.path,
                               "headers": [[k, v] for k, v in self.headers.items()],
                               "body": body.decode("latin-1")})
            return self.reply(200, text.encode(), [("Content-Type", "application/json")])
        if path == "/stall":
            with lock:
                stalls["active"] += 1
                stalls["max_active"] = max(stalls["max_active"], stalls["active"])
            try:
                time.sleep(float(query.get("s", "8")))
            finally:
                with lock:
                    stalls["active"] -= 1
            return self.reply(200, b"late")
        if path == "/hold":
            with released:
                holds["waiting"] += 1
                releases = holds["releases"]
                released.wait_for(lambda: holds["releases"] != releases, float(query.get("s", "60")))
                holds["waiting"] -= 1
            return self.reply(200, b"released")
        if path == "/held":
            with lock:
                return self.reply(200, b"%d" % holds["waiting"])
        if path == "/release":
            with released:
                holds["releases"] += 1
                released.notify_all()
            return self.reply(200, b"ok")
        if path == "/trickle":
            n, pause = int(query.get("n", "100")), float(query.get("ms", "500")) / 1000
            with lock:
                stalls["trickling"] += 1
            try:
                self.send_response(200)
                self.send_header("Content-Length", str(n))
                self.end_headers()
                for _ in range(n):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(pause)
            finally:
                with lock:
                    stalls["trickling"] -= 1
            return None
        if path == "/stats":
            with lock:
                return self.reply(200, b"max_active=%d" % stalls["max_active"])
        if path == "/trickling":
            with lock:
                return self.reply(200, b"%d" % stalls["trickling"])
        if path == "/reset":
            with lock:
                stalls["max_active"] = stalls["active"]
                drop_ranges.clear()
            return self.reply(200, b"ok")
        if path == "/setcookie":
            return self.reply(200, b"ok", [("Set-Cookie", "token=abc; Path=/")])
        if path == "/drop":
            n = int(query.get("n", "10000"))
            data = bytes((i * 31 + 7) % 256 for i in range(n))
            header = self.headers.get("Range")
            with lock:
                drop_ranges.append(header or "none")
            if header and header.startswith("bytes=") and header.endswith("-"):
                start = int(header[6:-1])
                return self.reply(206, data[start:], [("Content-Range", "bytes %d-%d/%d" % (start, n - 1, n))])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(data[:n // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return None
        if path == "/dropranges":
            with lock:
                return self.reply(200, "\n".join(drop_ranges).encode())
        if path == "/big":
            return self.reply(200, b"x" * int(query.get("n", "1000")))
        return self.reply(404, b"no such path")


def serve(server):
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    pem, key, der = (os.path.join(folder, name) for name in ("peer.pem", "peer.key", "peer.der"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", pem], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "x509", "-in", pem, "-outform", "DER", "-out", der], check=True)

    plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    secure = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    # Refused handshakes are part of the tests, not news.
    secure.handle_error = lambda *args: None
    serve(plain)
    serve(secure)

    # A port that was free a moment ago: nothing listens there.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    closed = probe.getsockname()[1]
    probe.close()

    with open(os.path.join(folder, "peer.json"), "w") as f:
        json.dump({"http": "http://127.0.0.1:%d/" % plain.server_address[1],
                   "https": "https://127.0.0.1:%d/" % secure.server_address[1],
                   "closed": "http://127.0.0.1:%d/" % closed, "der": der}, f)
    print("ready", flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
