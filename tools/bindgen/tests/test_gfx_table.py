"""The gfx table against the list of classes and functions the gfx bindings must expose
(fixtures/gfx_bound_functions.txt): same classes in the same order with the same parents,
constructors and finalizers, same functions in the same order with the same argument counts."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402


def parse_counts(text):
    """Counts joined by "|", each a number or an inclusive range "low-high"."""
    counts = []
    for part in text.split("|"):
        if "-" in part:
            low, high = part.split("-")
            counts += list(range(int(low), int(high) + 1))
        else:
            counts.append(int(part))
    return counts


def expected_classes(module="gfx"):
    classes = []
    with open(os.path.join(HERE, "fixtures", "%s_bound_functions.txt" % module), encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            words = line.split()
            if words[0] == "class":
                classes.append({
                    "script": words[1],
                    "native": words[2],
                    "parent": None if words[3] == "-" else words[3],
                    "constructor": words[4] == "ctor=yes",
                    "finalizer": words[5] == "finalizer=yes",
                    "methods": [],
                    "static": [],
                })
            else:
                kind = "static" if len(words) > 2 and words[2] == "static" else "methods"
                counts = parse_counts(words[1])
                classes[-1][kind].append((words[0], counts))
    return classes


def accepted_counts(args):
    """Every argument count a single-signature function accepts."""
    return list(range(bindgen.required_count(args), len(args) + 1))


def table_classes(module="gfx"):
    table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "%s.json" % module))
    by_native = {cls["native"]: cls["script"] for cls in table["classes"]}
    out = []
    for cls in table["classes"]:
        def listed(methods):
            result = []
            for m in methods:
                if "overloads" in m:
                    counts = [len(sig.get("args", [])) for sig in m["overloads"]]
                else:
                    counts = accepted_counts(m.get("args", []))
                result.append((m["name"], counts))
            return result
        out.append({
            "script": cls["script"],
            "native": cls["native"],
            "parent": by_native[cls["parent"]] if cls.get("parent") else None,
            "constructor": bool(cls.get("constructor")),
            "finalizer": bool(cls.get("finalizer")),
            "methods": listed(cls.get("methods", [])),
            "static": listed(cls.get("static", [])),
        })
    return out


class GfxTableTest(unittest.TestCase):
    def test_classes_in_registration_order(self):
        self.assertEqual([c["script"] for c in table_classes()],
                         [c["script"] for c in expected_classes()])

    def test_each_class_matches_its_list(self):
        for got, want in zip(table_classes(), expected_classes()):
            with self.subTest(cls=want["script"]):
                self.assertEqual(got, want)

    def test_module_names(self):
        table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "gfx.json"))
        self.assertEqual(table["module"], "gfx")
        self.assertEqual(table["namespace"], "pellum2d::renderer")
        self.assertEqual(table["source"], "jsb_gfx_auto")


if __name__ == "__main__":
    unittest.main()
