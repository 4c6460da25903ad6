#!/usr/bin/env python3
"""sys.localStorage through gameapp on the files a user really has, with no folder made first.

- A writable folder that does not exist yet (a fresh machine, a new --writable, the default
  folder under a new $XDG_DATA_HOME): the first run already stores, and the next runs see it;
  the store keeps a write-ahead journal.
- A database file made by the sqlite3 tool in the rollback-journal mode of older versions keeps
  its data, takes new writes and is in the write-ahead mode afterwards.
- A writable folder that cannot be made (a file lies where its parent should be): the store says
  once, with its path, that it cannot open; the game still runs.

usage: localstorage_files.py GAMEAPP ADAPTER_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

GAME = """
var before = sys.localStorage.getItem('runs');
sys.localStorage.setItem('runs', String(Number(before || 0) + 1));
console.log('runs before=' + before + ' after=' + sys.localStorage.getItem('runs'));
"""


def run(gameapp, game, writable, env=None):
    where = ["--writable", writable] if writable else []
    result = subprocess.run([gameapp, "--root", game, "--frames", "1"] + where, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def sqlite(db, sql):
    return subprocess.run(["sqlite3", db, sql], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          check=True, timeout=30).stdout.decode().strip()


def main():
    gameapp, adapter, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    game = os.path.join(work, "game")
    shutil.copytree(adapter, os.path.join(game, "jsb-adapter"))
    with open(os.path.join(game, "main.js"), "w") as f:
        f.write(GAME)
    failures = []

    def expect(name, condition, output=""):
        if condition:
            print("PASS " + name)
        else:
            failures.append(name)
            print("FAIL %s\n%s" % (name, output))

    # Two levels that do not exist: the folder and its parent.
    fresh = os.path.join(work, "fresh", "new-folder") + "/"
    for n in (1, 2, 3):
        code, out = run(gameapp, game, fresh)
        before = "null" if n == 1 else str(n - 1)
        expect("fresh folder, run %d stores" % n,
               code == 0 and "JS: runs before=%s after=%d\n" % (before, n) in out and "Error" not in out, out)
    db = os.path.join(fresh, "jsb.sqlite")
    expect("fresh folder keeps a write-ahead journal", sqlite(db, "PRAGMA journal_mode;") == "wal")

    # The default folder on a fresh machine: $XDG_DATA_HOME/pellum2d/, with no data folder yet.
    xdg = os.path.join(work, "xdg")
    code, out = run(gameapp, game, None, dict(os.environ, XDG_DATA_HOME=xdg))
    expect("default folder on a fresh machine stores",
           code == 0 and "JS: runs before=null after=1\n" in out and "Error" not in out and
           os.path.exists(os.path.join(xdg, "pellum2d", "jsb.sqlite")), out)

    old = os.path.join(work, "old")
    os.makedirs(old)
    db = os.path.join(old, "jsb.sqlite")
    sqlite(db, "PRAGMA journal_mode=DELETE; CREATE TABLE data (key TEXT PRIMARY KEY, value TEXT);"
               "INSERT INTO data VALUES ('kept', 'from before'), ('runs', '41');")
    code, out = run(gameapp, game, old)
    expect("old database keeps working", code == 0 and "JS: runs before=41 after=42\n" in out and "Error" not in out,
           out)
    expect("old database is converted", sqlite(db, "PRAGMA journal_mode;") == "wal")
    expect("old database keeps its rows",
           sqlite(db, "SELECT key || '=' || value FROM data ORDER BY key;") == "kept=from before\nruns=42")

    blocker = os.path.join(work, "a-file")
    with open(blocker, "w") as f:
        f.write("not a folder")
    blocked = os.path.join(blocker, "writable") + "/"
    code, out = run(gameapp, game, blocked)
    opens = re.findall(r"^Error initializing DB.*$", out, re.M)
    expect("unmakeable folder: said once with the path",
           code == 0 and len(opens) == 1 and blocked + "jsb.sqlite" in opens[0] and
           "cannot be created" in out and "JS: runs before=null after=null\n" in out, out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
