"""The dragonBones table against the list of classes and functions the generated dragonBones
bindings must expose (fixtures/pellum2dx_dragonbones_bound_functions.txt): the 35 classes in
their registration order with their parents, constructors and finalizers, and their functions in
order with every argument count they accept (an overloaded function accepts each overload's
counts, from its required arguments to all of them)."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402
from test_gfx_table import expected_classes  # noqa: E402

MODULE = "pellum2dx_dragonbones"


def accepted(fn):
    if fn.get("manual"):
        return "manual"
    signatures = fn["overloads"] if "overloads" in fn else [fn]
    counts = set()
    for sig in signatures:
        args = sig.get("args", [])
        counts.update(range(bindgen.required_count(args), len(args) + 1))
    return sorted(counts)


def table_classes():
    table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", MODULE + ".json"))
    by_native = {cls["native"]: cls["script"] for cls in table["classes"]}
    return [{
        "script": cls["script"],
        "native": cls["native"],
        "parent": by_native[cls["parent"]] if cls.get("parent") else None,
        "constructor": bool(cls.get("constructor")),
        "finalizer": bool(cls.get("finalizer")),
        "methods": [(m["name"], accepted(m)) for m in cls.get("methods", [])],
        "static": [(m["name"], accepted(m)) for m in cls.get("static", [])],
    } for cls in table["classes"]]


def listed_classes():
    """The list, with the argument counts of functions written by hand (marked "manual" after
    their counts) replaced by "manual": the table only places them."""
    classes = expected_classes(MODULE)
    manual, current = set(), None
    with open(os.path.join(HERE, "fixtures", MODULE + "_bound_functions.txt"), encoding="utf-8") as f:
        for raw in f:
            words = raw.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "class":
                current = words[1]
            elif words[-1] == "manual":
                manual.add((current, words[0]))
    for cls in classes:
        cls["methods"] = [(name, "manual" if (cls["script"], name) in manual else counts)
                          for name, counts in cls["methods"]]
    return classes


class DragonBonesTableTest(unittest.TestCase):
    def test_each_class_matches_its_list(self):
        got, want = table_classes(), listed_classes()
        self.assertEqual(len(want), 35)
        self.assertEqual([c["script"] for c in got], [c["script"] for c in want])
        for g, w in zip(got, want):
            with self.subTest(cls=w["script"]):
                self.assertEqual(g, w)

    def test_module_names(self):
        table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", MODULE + ".json"))
        self.assertEqual(table["module"], MODULE)
        self.assertEqual(table["namespace"], "dragonBones")
        self.assertEqual(table["source"], "jsb_pellum2dx_dragonbones_auto")
        self.assertEqual(table["scriptNamespace"], "dragonBones")


if __name__ == "__main__":
    unittest.main()
