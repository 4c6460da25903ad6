#!/usr/bin/env python3
"""Writes the script surface this game walks, read from the binding tables: for every bound
class of the namespaces whose objects a script can free, each method and property setter with
the argument kinds of each of its argument lists, each argument classed by what a script value
must be to convert to it (methods written by hand are only marked as such). The game gets it as "receiver-surface.json" in the writable update/
folder (looked up before the game's own files).

usage: make_surface.py WRITABLE_DIR"""
import glob
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "..", "..", "..", "tools", "bindgen", "tables")
NAMESPACES = ("spine", "dragonBones", "jsb")

NUMBERS = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "size", "index", "float", "double"}
# Kinds whose conversion reads an object and so may run script (toString, element getters).
TEXT = {"string", "cstring", "spine::String"}
LISTS = {"strings", "floats", "spine::Vector<String>", "spine::Vector<float>", "spine::Vector<unsigned short>"}


def arg_class(kind):
    if isinstance(kind, dict):
        kind = kind["kind"]
    kind = " ".join(kind.split())
    if " as " in kind:
        kind = kind.split(" as ")[0]
    if kind in NUMBERS:
        return "number"
    if kind == "bool":
        return "bool"
    if kind in TEXT:
        return "text"
    if kind in LISTS:
        return "list"
    if kind.startswith(("function(", "attached function(", "listener(")):
        return "function"
    if kind == "typedarray":
        return "typedarray"
    if kind.endswith("*") or kind.endswith("refuse-null") or kind.startswith(("null:", "_nativeObj:")):
        return "object"
    return "other"


def main():
    writable = sys.argv[1]
    classes = []
    for path in sorted(glob.glob(os.path.join(TABLES, "*.json"))):
        with open(path) as f:
            table = json.load(f)
        namespace = table.get("scriptNamespace", table["module"])
        if namespace not in NAMESPACES:
            continue
        for cls in table["classes"]:
            methods = []
            for method in cls.get("methods", []):
                if method.get("manual"):
                    # Written by hand: the table gives no argument kinds; the game tries counts.
                    methods.append({"name": method["name"], "manual": True, "lists": []})
                    continue
                lists = [method.get("args", [])] + [o.get("args", []) for o in method.get("overloads", [])]
                if "overloads" in method:
                    lists = lists[1:]
                methods.append({"name": method["name"], "lists": [[arg_class(k) for k in args] for args in lists]})
            setters = []
            for prop in cls.get("properties", []):
                kind = prop.get("set", prop.get("kind"))
                if kind is not None and not prop.get("readonly"):
                    setters.append({"name": prop["name"], "arg": arg_class(kind)})
            classes.append({"namespace": namespace, "script": cls["script"], "native": cls["native"],
                            "table": os.path.basename(path), "methods": methods, "setters": setters})
    out = os.path.join(writable, "update", "receiver-surface.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        json.dump({"classes": classes}, f, indent=1)


if __name__ == "__main__":
    main()
