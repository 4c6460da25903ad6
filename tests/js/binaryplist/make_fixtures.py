#!/usr/bin/env python3
"""Writes the binary property lists the binaryplist game reads: good ones by plistlib, and
damaged ones made from them by hand. Run it from this folder to remake them."""
import plistlib
import struct

good = {
    "name": "hero", "level": 42, "negative": -7, "big": 2**40, "ratio": 0.25, "alive": True, "dead": False,
    "unicode": "caf\u00e9 \u2603 \U0001F600", "nested": {"list": [1, "two", 3.5, [True]]},
    "blob": b"\x00\x01", "empty": {},
}
with open("dict.plist", "wb") as f:
    plistlib.dump(good, f, fmt=plistlib.FMT_BINARY, sort_keys=True)
with open("array.plist", "wb") as f:
    plistlib.dump(["a", 1, {"k": "v"}], f, fmt=plistlib.FMT_BINARY)

data = plistlib.dumps({"k": [1, 2, 3]}, fmt=plistlib.FMT_BINARY)
with open("truncated.plist", "wb") as f:
    f.write(data[:-10])

# An array that contains itself: one object, an array of one reference to object 0.
objects = bytes([0xA1, 0x00])
table = struct.pack(">B", 8)
trailer = bytes(6) + bytes([1, 1]) + struct.pack(">QQQ", 1, 0, 8 + len(objects))
with open("cycle.plist", "wb") as f:
    f.write(b"bplist00" + objects + table + trailer)

# 2000 arrays, each holding the next: deeper than any reader should follow.
depth = 2000
objects = b"".join(bytes([0xA1]) + struct.pack(">H", i + 1) for i in range(depth)) + bytes([0xA0])
offsets = [8 + 3 * i for i in range(depth + 1)]
table = b"".join(struct.pack(">H", o) for o in offsets)
trailer = bytes(6) + bytes([2, 2]) + struct.pack(">QQQ", depth + 1, 0, 8 + len(objects))
with open("deep.plist", "wb") as f:
    f.write(b"bplist00" + objects + table + trailer)

# An offset table that points past the end of the file.
bad = bytearray(plistlib.dumps({"k": "v"}, fmt=plistlib.FMT_BINARY))
bad[-8:] = struct.pack(">Q", 1 << 40)
with open("badtable.plist", "wb") as f:
    f.write(bad)
