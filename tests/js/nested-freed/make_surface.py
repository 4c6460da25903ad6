#!/usr/bin/env python3
"""Writes the script surface this game walks, read from the binding tables: every generated
method, static function, constructor and property setter with an argument whose conversion takes
native objects or bytes from values inside it (option objects with typed arrays, lists of bound
objects, "_nativeObj" wrappers), with the kinds of all its arguments, the places of those ones and
the name its error reports carry.
The game gets it as "nested-surface.json" in the writable update/ folder.

usage: make_surface.py WRITABLE_DIR"""
import glob
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BINDGEN = os.path.join(HERE, "..", "..", "..", "tools", "bindgen")
TABLES = os.path.join(BINDGEN, "tables")
sys.path.insert(0, BINDGEN)

import bindgen  # noqa: E402

# How the game builds a value for each kind whose conversion reads inside its value (the
# registry marks them: Kind.inside). A marked kind without a recipe here stops the test.
NESTED = [
    (re.compile(r"^TextureOptions$"), "textureOptions"),
    (re.compile(r"^TextureImageOption$"), "textureImage"),
    (re.compile(r"^spine::Vector<\s*[\w:]+\s*\*\s*>$"), "nativeList"),
    (re.compile(r"^_nativeObj:[\w:]+$"), "nativeObject"),
]


def kind_text(arg):
    kind = arg["kind"] if isinstance(arg, dict) else arg
    return " ".join(str(kind).split())


def nested_kind(gen, kind):
    """The recipe for a kind whose conversion reads inside its value; None for other kinds."""
    if getattr(gen.lookup(kind), "inside", None) is None:
        return None
    for pattern, name in NESTED:
        if pattern.match(kind):
            return name
    sys.exit("make_surface.py: the kind %s reads inside its value and the game has no recipe for it" % kind)


def signatures(entry):
    """The argument lists of a function or constructor entry."""
    if not isinstance(entry, dict):
        return []
    if "overloads" in entry:
        return [o.get("args", []) for o in entry["overloads"]]
    return [entry.get("args", [])]


def main():
    writable = sys.argv[1]
    calls = []
    for path in sorted(glob.glob(os.path.join(TABLES, "*.json"))):
        table = bindgen.load_table(path)
        namespace = table.get("scriptNamespace", table["module"])
        gen = bindgen.generator(table, bindgen.sibling_classes(path))
        for cls in table["classes"]:
            native = cls["native"]
            members = [("method", fn["name"], gen.body_name(native, gen.binding_of(fn)), signatures(fn))
                       for fn in cls.get("methods", [])]
            members += [("static", fn["name"], gen.body_name(native, gen.binding_of(fn)), signatures(fn))
                        for fn in cls.get("static", [])]
            members.append(("constructor", "constructor", gen.body_name(native, "constructor"),
                            signatures(cls.get("constructor"))))
            for prop in cls.get("properties", []):
                kind = prop.get("set", prop.get("kind"))
                if kind is not None and not prop.get("readonly"):
                    members.append(("setter", prop["name"], gen.accessor_names(cls, prop)[1], [[kind]]))
            for form, name, body, lists in members:
                for args in lists:
                    kinds = [kind_text(a) for a in args]
                    nested = [(i, nested_kind(gen, k)) for i, k in enumerate(kinds) if nested_kind(gen, k)]
                    if nested:
                        calls.append({"namespace": namespace, "script": cls["script"], "native": native,
                                      "form": form, "name": name, "body": body, "args": kinds,
                                      "nested": [{"slot": i, "kind": k} for i, k in nested]})
    out = os.path.join(writable, "update", "nested-surface.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        json.dump({"calls": calls}, f, indent=1)


if __name__ == "__main__":
    main()
