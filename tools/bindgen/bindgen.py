#!/usr/bin/env python3
"""Script-binding generator: turns one module table (JSON) into the C++ of that module's
generated bindings: a header and one source per group of classes, named after the table's
"source". The build runs this script; its output is never edited by hand.

Usage: bindgen.py TABLE.json OUTPUT_DIR     write the files into OUTPUT_DIR (unchanged ones are kept)
       bindgen.py --outputs TABLE.json      print the files it writes, relative to OUTPUT_DIR

The parts: table.py reads and checks tables against their schema, kinds.py is the registry of
value kinds (what converts a script value into a native argument and a native result into a
script value), emit.py writes the C++. README.md ("How to add a binding") describes the table
keys and kinds.
"""

import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

import emit  # noqa: E402
import kinds  # noqa: E402
from table import TableError, load_table, sibling_classes  # noqa: E402,F401

split_arg = emit.split_arg
required_count = emit.required_count


def generator(table, bound=()):
    return emit.Generator(table, bound)


def generate(table, bound=()):
    """(header text, source text) for a loaded table; a table of several groups gives the text
    of all its sources, one after another. `bound` names the native classes other tables bind
    (qualified), which pointer arguments and object results may name."""
    gen = generator(table, bound)
    return gen.header(), "".join(text for _, text in gen.sources())


def generate_files(table, bound=()):
    """{path relative to the output folder: text} of every file a table gives."""
    gen = generator(table, bound)
    files = {"%s.h" % table["source"]: gen.header()}
    for path, text in gen.sources():
        files[path] = text
    return files


def write_if_changed(path, text):
    # Unchanged output keeps its time stamp, so nothing recompiles for nothing.
    if os.path.exists(path):
        with open(path, "r", encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) == 3 and argv[1] == "--outputs":
        path = argv[2]
        output_dir = None
    elif len(argv) == 3:
        path, output_dir = argv[1], argv[2]
    else:
        sys.stderr.write("usage: bindgen.py TABLE.json OUTPUT_DIR | bindgen.py --outputs TABLE.json\n")
        return 2
    try:
        table = load_table(path)
        files = generate_files(table, sibling_classes(path))
    except (OSError, ValueError, TableError) as err:
        sys.stderr.write("bindgen: %s: %s\n" % (path, err))
        return 1
    if output_dir is None:
        for name in sorted(files):
            print(name)
        return 0
    for name, text in files.items():
        write_if_changed(os.path.join(output_dir, name), text)
    remove_stale_parts(output_dir, table["source"], files)
    return 0


def remove_stale_parts(output_dir, source, files):
    """Folders of groups a table no longer has (it shrank, or membersPerSource grew)."""
    kept = {name.split("/")[0] for name in files}
    pattern = re.compile(r"^%s\.part\d+$" % re.escape(source))
    for entry in os.listdir(output_dir):
        if pattern.match(entry) and entry not in kept:
            shutil.rmtree(os.path.join(output_dir, entry), ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
