#!/usr/bin/env python3
"""WebSocket peer for the script-level WebSocket test, on 127.0.0.1 only.

usage: ws_peer.py FOLDER

Makes a self-signed certificate with openssl, starts ws_server.js (the "ws" package that
scripts/setup installs into .deps/npm/ws) with a plain and a TLS server, finds a port nobody
listens on, writes FOLDER/peer.json {"ws": URL, "wss": URL, "closed": URL, "ca": the certificate's path} and prints "ready".
Exits, stopping the server, when standard input closes.
"""
import json
import os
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
    cert, key = os.path.join(folder, "ws_peer.pem"), os.path.join(folder, "ws_peer.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, NODE_PATH=os.path.join(root, ".deps", "npm", "ws", "node_modules"))
    server = subprocess.Popen(["node", os.path.join(here, "ws_server.js"), cert, key], env=env,
                              stdout=subprocess.PIPE)
    try:
        ports = json.loads(server.stdout.readline())
        with open(os.path.join(folder, "peer.json"), "w") as f:
            json.dump({"ws": "ws://127.0.0.1:%d/" % ports["ws"], "wss": "wss://127.0.0.1:%d/" % ports["wss"],
                       "closed": "ws://127.0.0.1:%d/" % free_port(), "ca": cert}, f)
        print("ready", flush=True)
        sys.stdin.read()
    finally:
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    main()
