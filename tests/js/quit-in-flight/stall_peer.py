#!/usr/bin/env python3
"""Peers that keep a game's network work in flight until it quits, on 127.0.0.1 only.

usage: stall_peer.py FOLDER

"stall" accepts connections and never answers (requests, WebSocket and TLS handshakes stay
under way); "drip" answers HTTP with a long body sent a few bytes at a time; "closed" is a port
nobody listens on. Writes FOLDER/peer.json {"stall": "host:port", "drip": URL, "closed": port}
and FOLDER/big.png (a large picture whose decoding takes a while), prints "ready", and exits
when standard input closes.
"""
import json
import os
import socket
import struct
import sys
import threading
import time
import zlib


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(64)
    return s


def serve(server, handle):
    def loop():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=handle, args=(conn,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


held = []


def hold(conn):
    held.append(conn)


def drip(conn):
    try:
        conn.recv(4096)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\nContent-Type: application/octet-stream\r\n\r\n")
        while True:
            conn.sendall(b"x" * 16)
            time.sleep(0.01)
    except OSError:
        conn.close()


def png(path, width, height):
    # Rows of a gradient: cheap to write, a full inflate and unfilter to decode.
    row = b"\x00" + bytes((x * 7) & 0xFF for x in range(width * 3))
    raw = row * height

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    stall, dripper, closed = listener(), listener(), listener()
    closed_port = closed.getsockname()[1]
    closed.close()
    serve(stall, hold)
    serve(dripper, drip)
    png(os.path.join(folder, "big.png"), 4000, 4000)
    with open(os.path.join(folder, "peer.json"), "w") as f:
        json.dump({"stall": "127.0.0.1:%d" % stall.getsockname()[1],
                   "drip": "http://127.0.0.1:%d/" % dripper.getsockname()[1], "closed": closed_port}, f)
    print("ready", flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
