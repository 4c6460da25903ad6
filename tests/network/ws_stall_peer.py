#!/usr/bin/env python3
"""WebSocket servers that are slow to open or never open, on 127.0.0.1 only.

usage: ws_stall_peer.py FOLDER LATE_SECONDS

Writes FOLDER/peer.json and prints "ready"; exits when standard input closes. The URLs:
  "late":      answers the opening handshake after LATE_SECONDS, then sends the text "hello" and
               closes with code 1000
  "silent":    accepts and reads, never answers (a plain and a TLS URL, "silentTls", on one port)
  "unanswered": a port whose queue of connections is full: a connection to it never completes
"""
import base64
import hashlib
import json
import os
import socket
import sys
import threading
import time

MAGIC = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def listener(backlog=16):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(backlog)
    return server


def serve(server, handle):
    def accept():
        while True:
            connection, _ = server.accept()
            threading.Thread(target=handle, args=(connection,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()


def drain(connection):
    while connection.recv(4096):
        pass


def late(delay):
    def handle(connection):
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = connection.recv(4096)
            if not chunk:
                return
            request += chunk
        key = b""
        for line in request.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"sec-websocket-key":
                key = value.strip()
        time.sleep(delay)
        accept = base64.b64encode(hashlib.sha1(key + MAGIC).digest())
        connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        connection.sendall(b"\x81\x05hello" + b"\x88\x02\x03\xe8")
        drain(connection)
    return handle


def main():
    folder, delay = sys.argv[1], float(sys.argv[2])
    slow, silent = listener(), listener()
    serve(slow, late(delay))
    serve(silent, drain)
    # Never accepted; the one connection made here fills its queue, so the next one's SYN is dropped.
    full = listener(0)
    filler = socket.create_connection(full.getsockname())
    urls = {"late": "ws://127.0.0.1:%d/" % slow.getsockname()[1],
            "silent": "ws://127.0.0.1:%d/" % silent.getsockname()[1],
            "silentTls": "wss://127.0.0.1:%d/" % silent.getsockname()[1],
            "unanswered": "ws://127.0.0.1:%d/" % full.getsockname()[1]}
    with open(os.path.join(folder, "peer.json"), "w") as f:
        json.dump(urls, f)
    print("ready", flush=True)
    sys.stdin.read()
    filler.close()


if __name__ == "__main__":
    main()
