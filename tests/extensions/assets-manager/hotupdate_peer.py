#!/usr/bin/env python3
"""Hot-update peer for the assets manager tests: an HTTP server on 127.0.0.1 and the scenarios
it serves, all made here at start-up.

usage: hotupdate_peer.py FOLDER

Writes FOLDER/www/<scenario>/... (served under /<scenario>/...), a local manifest per scenario in
FOLDER/local/<scenario>/project.manifest, storage folders prepared in FOLDER/store/, writes
FOLDER/peer.json {"http": base URL, "md5": {scenario/path: md5}} and prints the base URL.
Exits when standard input closes.

Paths: files under www; a missing file is 404. A path containing "flaky" answers 404 the first
time it is asked for. A path containing "slow" waits 4 s before answering. A path containing
"endless" answers 200 with no length and bytes that never end (until the client goes). "/__log" gives every
request line seen so far ("GET /path?query", one a line); "/__reset" clears it.
"""
import hashlib
import io
import json
import os
import stat
import sys
import threading
import time
import warnings
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse

lock = threading.Lock()
seen = []
asked = set()
WWW = ""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        url = urlparse(self.path)
        try:
            if url.path == "/__log":
                with lock:
                    return self.reply(200, "\n".join(seen).encode())
            if url.path == "/__reset":
                with lock:
                    seen.clear()
                return self.reply(200, b"ok")
            with lock:
                seen.append("GET " + self.path)
                first = url.path not in asked
                asked.add(url.path)
            if "flaky" in url.path and first:
                return self.reply(404, b"not yet")
            if "slow" in url.path:
                time.sleep(4)
            if "endless" in url.path:
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                while True:
                    self.wfile.write(b"e" * 65536)
            full = os.path.normpath(os.path.join(WWW, url.path.lstrip("/")))
            if not full.startswith(WWW + os.sep) or not os.path.isfile(full):
                return self.reply(404, b"no such file")
            with open(full, "rb") as f:
                return self.reply(200, f.read())
        except (BrokenPipeError, ConnectionResetError):
            pass


def md5(data):
    return hashlib.md5(data).hexdigest()


def make_zip(entries, symlink=None):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
        if symlink:
            info = zipfile.ZipInfo(symlink[0])
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, symlink[1])
    return out.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def main():
    global WWW
    folder = os.path.abspath(sys.argv[1])
    WWW = os.path.join(folder, "www")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    sums = {}

    def scenario(name, local_assets, remote_assets, files, local_version="1.2.9", remote_version="1.2.10",
                 version_file=True, manifest=True, manifest_text=None, local_urls=True, search=None):
        """files: {path: bytes} served under /name/; *_assets: {key: dict}."""
        url = base + name + "/"
        local = {"packageUrl": url, "version": local_version, "assets": local_assets}
        if local_urls:
            local["remoteManifestUrl"] = url + "project.manifest"
            if version_file:
                local["remoteVersionUrl"] = url + "version.manifest"
        write(os.path.join(folder, "local", name, "project.manifest"), json.dumps(local, indent=2))
        if version_file:
            write(os.path.join(WWW, name, "version.manifest"), json.dumps({"version": remote_version}))
        if manifest:
            remote = {"packageUrl": url, "remoteManifestUrl": url + "project.manifest", "version": remote_version,
                      "assets": remote_assets, "searchPaths": search or []}
            write(os.path.join(WWW, name, "project.manifest"), manifest_text or json.dumps(remote, indent=2))
        for path, data in files.items():
            write(os.path.join(WWW, name, path), data)
            sums[name + "/" + path] = md5(data)

    def asset(data, path=None, compressed=False):
        entry = {"md5": md5(data), "size": len(data)}
        if path is not None:
            entry["path"] = path
        if compressed:
            entry["compressed"] = True
        return entry

    A_OLD, A_NEW, C, SAME, OLD = b"a version one\n", b"a version two\n", b"c is new\n", b"same\n", b"old\n"
    # Newer remote version than local 1.2.10 vs 1.2.9 (numeric, not text, comparison).
    scenario("uptodate", {}, {}, {}, local_version="1.2.10", remote_version="1.2.9")
    scenario("nourl", {}, {}, {}, local_urls=False)
    scenario("m404", {}, {}, {}, version_file=False, manifest=False)
    scenario("badjson", {}, {}, {}, manifest_text="{not json")
    scenario("full", {"a.txt": asset(A_OLD), "same.txt": asset(SAME), "old.txt": asset(OLD)},
             {"a.txt": asset(A_NEW), "same.txt": asset(SAME), "b/c.txt": asset(C)},
             {"a.txt": A_NEW, "same.txt": SAME, "b/c.txt": C}, search=["res"])
    write(os.path.join(folder, "store", "full", "old.txt"), OLD)
    write(os.path.join(folder, "store", "full", "a.txt"), A_OLD)
    # A newer version with the same assets, and one that only drops an asset.
    scenario("sameassets", {"same.txt": asset(SAME)}, {"same.txt": asset(SAME)}, {"same.txt": SAME})
    write(os.path.join(folder, "store", "sameassets", "same.txt"), SAME)
    scenario("deleteonly", {"same.txt": asset(SAME), "old.txt": asset(OLD)}, {"same.txt": asset(SAME)},
             {"same.txt": SAME})
    write(os.path.join(folder, "store", "deleteonly", "same.txt"), SAME)
    write(os.path.join(folder, "store", "deleteonly", "old.txt"), OLD)
    scenario("retry", {}, {"x.txt": asset(b"x\n"), "flaky.txt": asset(b"flaky\n")},
             {"x.txt": b"x\n", "flaky.txt": b"flaky\n"})
    pack = make_zip([("z/one.txt", b"one\n"), ("z/two.txt", b"two\n" * 100)])
    scenario("zip", {}, {"pack.zip": asset(pack, compressed=True), "plain.txt": asset(b"plain\n")},
             {"pack.zip": pack, "plain.txt": b"plain\n"})
    bad = b"PK\x03\x04 this is not really a zip archive"
    scenario("badzip", {}, {"bad.zip": asset(bad, compressed=True)}, {"bad.zip": bad})
    scenario("verify", {}, {"v.txt": asset(b"v\n")}, {"v.txt": b"v\n"})
    scenario("cancel", {}, {"slow1.txt": asset(b"1\n"), "slow2.txt": asset(b"2\n")},
             {"slow1.txt": b"1\n", "slow2.txt": b"2\n"})
    # Resume: an earlier run of the same version left one asset done and one to do.
    r1, r2 = b"resume one\n", b"resume two\n"
    resume_assets = {"r1.txt": asset(r1), "r2.txt": asset(r2)}
    scenario("resume", {}, resume_assets, {"r1.txt": r1, "r2.txt": r2})
    temp = {"packageUrl": base + "resume/", "remoteManifestUrl": base + "resume/project.manifest",
            "version": "1.2.10", "updating": True,
            "assets": {"r1.txt": dict(resume_assets["r1.txt"], downloadState=2),
                       "r2.txt": dict(resume_assets["r2.txt"], downloadState=0)}}
    write(os.path.join(folder, "store", "resume_temp", "project.manifest.temp"), json.dumps(temp, indent=2))
    write(os.path.join(folder, "store", "resume_temp", "r1.txt"), r1)
    write(os.path.join(folder, "store", "resume_temp", "stray.tmp"), b"partial bytes")
    # Refused manifests: each leaves its storage folder as it was.
    evil = b"evil\n"
    scenario("dotdot", {}, {"e": asset(evil, path="../escape.txt")}, {"escape.txt": evil})
    scenario("absolute", {}, {"e": asset(evil, path="/tmp/pm-hotupdate-absolute.txt")}, {})
    escape = make_zip([("ok.txt", b"ok\n"), ("../zipescape.txt", evil)])
    scenario("zipescape", {}, {"e.zip": asset(escape, compressed=True)}, {"e.zip": escape})
    link = make_zip([("fine.txt", b"fine\n")], symlink=("link", "/etc/passwd"))
    scenario("ziplink", {}, {"l.zip": asset(link, compressed=True)}, {"l.zip": link})
    scenario("md5", {}, {"m.txt": dict(asset(b"m\n"), md5="0" * 32)}, {"m.txt": b"m\n"})
    stored = io.BytesIO()
    with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as z:
        z.writestr("crc.txt", b"hello crc\n")
    badcrc = stored.getvalue().replace(b"hello crc\n", b"hellp crc\n")
    scenario("badcrc", {}, {"c.zip": asset(badcrc, compressed=True)}, {"c.zip": badcrc})
    # Zips that would unpack over themselves: a name twice, a name both a file and a folder; and
    # one that fails after its first entries are written (the second entry's CRC is wrong).
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of the duplicate name it is asked to write
        dup = make_zip([("a.txt", b"first\n"), ("a.txt", b"second\n")])
    scenario("zipdup", {}, {"d.zip": asset(dup, compressed=True)}, {"d.zip": dup})
    clash = make_zip([("ok.txt", b"ok\n"), ("d/x.txt", b"x\n"), ("d", b"file named d\n")])
    scenario("zipclash", {}, {"c.zip": asset(clash, compressed=True)}, {"c.zip": clash})
    stored = io.BytesIO()
    with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as z:
        z.writestr("w/one.txt", b"one\n")
        z.writestr("w/deep/two.txt", b"hello crc\n")
    late = stored.getvalue().replace(b"hello crc\n", b"hellp crc\n")
    scenario("ziplate", {}, {"l.zip": asset(late, compressed=True)}, {"l.zip": late})
    # An asset keeps its path under a new key (its content changes too): it must stay installed,
    # while an asset gone from the manifest is still deleted.
    X_OLD, X_NEW, GONE = b"x one\n", b"x two\n", b"gone\n"
    scenario("renamed", {"k1": asset(X_OLD, path="img/x.png"), "gone": asset(GONE, path="gone.txt")},
             {"k2": asset(X_NEW, path="img/x.png")}, {"img/x.png": X_NEW})
    write(os.path.join(folder, "store", "renamed", "img", "x.png"), X_OLD)
    write(os.path.join(folder, "store", "renamed", "gone.txt"), GONE)
    # An asset whose response never ends, with its size in the manifest, and a plain one.
    scenario("sized", {}, {"endless.bin": asset(b"e" * 100), "plain.txt": asset(b"plain\n")},
             {"plain.txt": b"plain\n"})
    # The same without a size in the manifest: only the download cap stops it.
    scenario("capped", {}, {"endless.bin": {"md5": md5(b"")}}, {})
    # An installed 1.0.0 in store/install (its manifest too) and 2.0.0 on the server: two files
    # change, one is new, two go, one stays, and a zip unpacks one changed and one new file.
    # FOLDER/www/install/versions.json gives each version's files as storage must hold them.
    zip_one = make_zip([("z/one.txt", b"one v1\n")])
    zip_two = make_zip([("z/one.txt", b"one v2\n"), ("z/two.txt", b"two v2\n")])
    one = {"a.txt": b"a v1\n", "keep.txt": b"keep\n", "sub/b.txt": b"b v1\n", "gone.txt": b"gone\n",
           "sub/gone.txt": b"sub gone\n"}
    two = {"a.txt": b"a v2\n", "keep.txt": b"keep\n", "sub/b.txt": b"b v2\n", "new/c.txt": b"c v2\n"}
    v1_assets = dict({path: asset(data) for path, data in one.items()}, **{"pack.zip": asset(zip_one, compressed=True)})
    v2_assets = dict({path: asset(data) for path, data in two.items()}, **{"pack.zip": asset(zip_two, compressed=True)})
    scenario("install", v1_assets, v2_assets, dict(two, **{"pack.zip": zip_two}), local_version="1.0.0",
             remote_version="2.0.0")
    installed = dict(one, **{"z/one.txt": b"one v1\n"})
    for path, data in installed.items():
        write(os.path.join(folder, "store", "install", path), data)
    with open(os.path.join(folder, "local", "install", "project.manifest")) as f:
        write(os.path.join(folder, "store", "install", "project.manifest"), f.read())
    expected = {"1.0.0": {path: md5(data) for path, data in installed.items()},
                "2.0.0": dict({path: md5(data) for path, data in two.items()},
                              **{"z/one.txt": md5(b"one v2\n"), "z/two.txt": md5(b"two v2\n")})}
    write(os.path.join(WWW, "install", "versions.json"), json.dumps(expected))
    for name in ("dotdot", "absolute", "zipescape", "ziplink", "md5", "badcrc", "zipdup", "zipclash", "ziplate"):
        write(os.path.join(folder, "store", name, "sentinel.txt"), b"untouched\n")

    with open(os.path.join(folder, "peer.json"), "w") as f:
        json.dump({"http": base, "md5": sums}, f)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(base, flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
