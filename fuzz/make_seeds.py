#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets (corpus/<target>/seed-*) from the test fixtures.

Run it again when fixtures change; it only rewrites seed-* files, so inputs kept because they
once crashed a target (corpus/<target>/crash-*) stay. Python standard library only.
"""
import base64
import glob
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def fixtures(pattern):
    return sorted(glob.glob(os.path.join(ROOT, pattern)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def seeds(target, named_bytes):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, "seed-*")):
        os.remove(old)
    for name, data in named_bytes:
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(data)


def files(pattern, exclude=(".py", ".crc", ".txt", ".js")):
    return [(os.path.basename(p), read(p)) for p in fixtures(pattern) if not p.endswith(exclude)]


def hotupdate_zips():
    """Archives like the ones the hot-update tests serve: plain, escaping, with a link, a bad CRC."""
    import io
    import stat
    import zipfile

    def make(entries, method=zipfile.ZIP_DEFLATED, link=None):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", method) as z:
            # Fixed times, so that the seeds come out the same on every run.
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = method
                z.writestr(info, data)
            if link:
                info = zipfile.ZipInfo(link, date_time=(2020, 1, 1, 0, 0, 0))
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(info, "/etc/passwd")
        return out.getvalue()

    return [
        ("pack.zip", make([("z/", b""), ("z/one.txt", b"one\n"), ("z/two.txt", b"two\n" * 100)])),
        ("escape.zip", make([("ok.txt", b"ok\n"), ("../out.txt", b"evil\n")])),
        ("link.zip", make([("fine.txt", b"fine\n")], link="link")),
        ("badcrc.zip", make([("crc.txt", b"hello crc\n")], zipfile.ZIP_STORED).replace(b"hello crc", b"hellp crc")),
        # Refused before anything is written: a name twice, a name both a file and a folder.
        ("duplicate.zip", make([("a.txt", b"first\n"), ("a.txt", b"second\n")])),
        ("clash.zip", make([("ok.txt", b"ok\n"), ("d/x.txt", b"x\n"), ("d", b"file named d\n")])),
        # Fails after its first entries are written: they are taken back.
        ("late_badcrc.zip", make([("w/one.txt", b"one\n"), ("w/two.txt", b"hello crc\n")],
                                 zipfile.ZIP_STORED).replace(b"hello crc", b"hellp crc")),
    ]


def file_url_seeds():
    """What follows the game folder's file URL: the tricks of the web view's confinement test."""
    tails = ["page.html", "sub/../page.html", "../outside/secret.js", "..%2foutside/secret.js",
             "%2e%2e/outside/secret.js", "..%252foutside/secret.js", "dirlink/secret.js", "dirlink/../page.html",
             "filelink.js", "nothere/../../outside/secret.js", "page.html?../x#..", "page%00.html"]
    return [("%02d" % i, tail.encode()) for i, tail in enumerate(tails)]


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def main():
    image_dir = "tests/platform/image/fixtures/"
    seeds("image", files(image_dir + "*") + files("tests/js/images/img/*"))
    seeds("tga", files(image_dir + "*.tga"))
    kinds = {".pvr": None, ".pkm": None, ".astc": 4, ".dds": 5}
    compressed = []
    for name, data in files(image_dir + "*"):
        ext = os.path.splitext(name)[1]
        if ext not in kinds:
            continue
        kind = kinds[ext]
        if ext == ".pvr":
            kind = 0 if data[44:48] == b"PVR!" else 1
        if ext == ".pkm":
            kind = 2 if data[4:6] == b"10" else 3
        compressed.append((name, bytes([kind]) + data))
    seeds("compressed_texture", compressed)
    # The first byte is the size hint less one.
    streams = files("tests/base/fixtures/*.gz") + files("tests/base/fixtures/*.zlib") + files(image_dir + "*.gz")
    seeds("gzip", [(name, bytes([15]) + data) for name, data in streams])
    seeds("pmz", files("tests/base/fixtures/*.pmz") + files(image_dir + "*.pmz"))
    seeds("zip_entry", files("tests/platform/fixtures/files/*.zip"))
    plists = files("tests/platform/fixtures/files/*.plist") + files("tests/scripting/manual/fixtures/plist/*.plist")
    seeds("plist_xml", plists)
    seeds("plist_binary", files("tests/js/binaryplist/*.plist"))
    seeds("sax", plists)
    seeds("data_url", [(name + ".b64", base64.b64encode(data))
                       for name, data in files(image_dir + "*") if len(data) < 4096])
    seeds("events_file", [
        ("touches", b"3 touch began 1 100 200\n4 touch moved 1 110 210\n5 touch ended 1 110 210\n"
                    b"6 touch began 1 1 2 2 3 4\n7 touch cancelled 1 1 2 2 3 4\n"),
        ("lifecycle", b"# comment\n\n10 pause\n20 resume\n21 resize 320 480\n22 orientation landscape-left\n"
                      b"23 memory-warning\n30 quit\n"),
        ("text", b"2 text hello world\n3 message \"{\\\"msgType\\\":\\\"x\\\"}\"\n"),
        ("motion", b"2 motion 0.1 0.2 -0.5 0 -1 0 1 -0.5 2\n3 accelerometer 0.5 0 -1\n"),
    ])
    seeds("host_bridge_json", [
        ("notch", b'{"funcName":"getNotchHeight"}'),
        ("notice", b'{"funcName":"addLocalNotice","msg":"Hello%20you","hour":20,"min":0,"week":"1,3"}'),
        ("remove", b'{"funcName":"removeAllLocalNotice"}'),
        ("copy", b'{"funcName":"copy","msg":"text"}'),
        ("stubs", b'{"funcName":"cq","id":7}'),
        ("unknown", b'{"funcName":"nothing","a":[1,2,{"b":null}]}'),
    ])
    # The response type, the header block, a NUL, the body.
    seeds("http_response", [
        ("text", b"\x00HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nX-A: 1\r\n\r\n\x00hello"),
        ("json", b"\x04HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n\r\n\x00{\"a\":[1,2]}"),
        ("array", b"\x01HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nSet-Cookie: a=b\r\n\r\n\x00\x01\x02"),
    ])
    seeds("manifest", [
        ("project", b'{"packageUrl": "http://127.0.0.1/p", "remoteManifestUrl": "http://127.0.0.1/project.manifest",'
                    b' "version": "1.2.10", "groupVersions": {"g": "2"}, "engineVersion": "3.0", "updating": true,'
                    b' "assets": {"a.txt": {"md5": "0123456789abcdef0123456789abcdef", "size": 10},'
                    b' "z.zip": {"md5": "ff", "path": "pack/z.zip", "compressed": true, "downloadState": 1}},'
                    b' "searchPaths": ["res", "x/"]}'),
        ("version", b'{"version": "1.2.9", "remoteVersionUrl": "http://127.0.0.1/version.manifest"}'),
        ("odd-types", b'{"version": 3, "assets": {"a": 1, "b": {"size": "7", "downloadState": "x"}}, "searchPaths": {}}'),
        ("duplicate-keys", b'{"version": "2", "assets": {"k": {"md5": "1", "path": "a"}, "j": 2, "k": {"path": "b"},'
                           b' "j": {"downloadState": 0}}}'),
    ])
    seeds("hotupdate_zip", files("tests/platform/fixtures/files/*.zip") + hotupdate_zips())
    seeds("install_plan", [
        ("plan", b'{"pellum2d-install":1,"version":"2.0.0","moves":["a.txt","sub/b.txt","z/one.txt"],'
                 b'"deletes":["gone.txt"]}\n'),
        ("empty", b'{"pellum2d-install":1,"version":"","moves":[],"deletes":[]}'),
        ("refused", b'{"pellum2d-install":1,"version":"1","moves":["../out.txt","d/"],"deletes":[7]}'),
    ])
    seeds("set_cookie", [
        ("plain", b"id=42"),
        ("attributes", b"sid=abc; Domain=.example.test; Path=/a; Secure; HttpOnly; Expires=Wed, 21 Oct 2037 07:28:00 GMT"),
        ("max_age", b"t=1; Max-Age=3600; path=/"),
    ])
    # The handshake reply's body, then one WebSocket frame a line.
    seeds("socketio", [
        ("v09", b"sid1:25:60:websocket\n1::\n1::/chat\n2::\n5:::{\"name\":\"news\",\"args\":[{\"a\":1}]}\n"
                b"5::/chat:{\"name\":\"bye\",\"args\":[1]}\n3:::hi\n4:::{}\n7:::oops\n0::/chat\n0::"),
        ("v10", b"96:0{\"sid\":\"s-1\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":5000}2:40\n"
                b"2probe\n3probe\n40/chat,\n42[\"news\",{\"a\":1}]\n42/chat,[\"bye\",\"x\"]\n44/chat,\"bad\"\n41/chat,\n41"),
        ("badsid", b"a b:1:2:websocket\n1::"),
    ])
    # A claimed length (32-bit) and then the records.
    batches = {
        "clear": floats(15, 0, 0, 1, 1, 14, 16384),
        "framebuffer": floats(4, 36160, 0, 97, 0, 0, 16, 16, 14, 16384),
        "state": floats(43, 3042, 42, 3042, 17, 1, 0, 0, 1, 28, 3089, 93, 0, 0, 8, 8),
        "uniform_vector": floats(68, 0, 2, 1, 2, 70, 0, 2, 1, 2),
    }
    seeds("gl_flush", [(name, struct.pack("<I", len(data) // 4) + data) for name, data in batches.items()])
    dragonbones = "tests/editor-support/dragonbones/fixtures/"
    seeds("dragonbones_json", files(dragonbones + "*.json"))
    seeds("dragonbones_binary", files(dragonbones + "*.dbbin"))
    seeds("dragonbones_engine", files(dragonbones + "*.json") + files(dragonbones + "*.dbbin") +
          files("tests/editor-support/dragonbones-vantor-support/fixtures/robot.json") +
          files("samples/hello/res/dragonbones/robot_ske.*"))
    seeds("font_face", files("tests/text/fixtures/*.ttf"))
    clips = files("tests/widgets/fixtures/*.mp4")
    seeds("video", clips + [(name + ".cut", data[:len(data) * 8 // 10]) for name, data in clips])
    seeds("file_url", file_url_seeds())
    seeds("spine_render", files("tests/editor-support/spine-vantor-support/fixtures/*.json") +
          files("tests/editor-support/spine/fixtures/*.json") + files("samples/hello/res/hopper.json"))


if __name__ == "__main__":
    main()
