#!/usr/bin/env python3
"""Socket.IO peers for the Socket.IO client tests, on 127.0.0.1 and [::1] only.

usage: sio_peer.py FOLDER

Makes a self-signed certificate for 127.0.0.1 with openssl (FOLDER/sio_ca.pem and its DER form
FOLDER/sio_ca.der: the handshake reads the one, the WebSocket the other), starts sio_server.js
(socket.io 0.9, 1.7 and 2 from .deps/npm, which scripts/setup installs), finds a port nobody listens
on, writes FOLDER/peer.json with the servers' addresses and prints "ready":
  {"v09": "127.0.0.1:P", "v1": "127.0.0.1:P", "v2": "127.0.0.1:P", "v2six": "[::1]:P", "v2tls": "127.0.0.1:P",
   "monitor", "notfound", "badsid", "raw09", "raw10": the same, "closed": "127.0.0.1:P",
   "ca": FOLDER/sio_ca.pem}
Exits, stopping the servers, when standard input closes or on SIGTERM.
"""
import json
import os
import signal
import socket
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", ".."))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    folder = sys.argv[1]
    cert, key, der = (os.path.join(folder, name) for name in ("sio_ca.pem", "sio_ca.key", "sio_ca.der"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER", "-out", der], check=True)
    # A peer stopped by a signal still stops its servers; they also end when their standard input does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = subprocess.Popen(["node", os.path.join(here, "sio_server.js"), root, cert, key], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    try:
        ports = json.loads(server.stdout.readline())
        peers = {name: ("[::1]:%d" if name == "v2six" else "127.0.0.1:%d") % port for name, port in ports.items()}
        peers["closed"] = "127.0.0.1:%d" % free_port()
        peers["ca"] = cert
        with open(os.path.join(folder, "peer.json"), "w") as f:
            json.dump(peers, f)
        print("ready", flush=True)
        sys.stdin.read()
    finally:
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    main()
