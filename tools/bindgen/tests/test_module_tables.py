"""Each module table against the list of classes and functions its bindings must expose
(fixtures/<module>_bound_functions.txt): same classes in the same order with the same parents,
constructors, finalizers and script-subclass support, same functions in the same order with
the same argument counts."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402


MODULES = ["gfx", "renderer"]


def expected_classes(module):
    classes = []
    with open(os.path.join(HERE, "fixtures", module + "_bound_functions.txt"), encoding="utf-8") as f:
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
                    "extend": "extend" in words[6:],
                    "methods": [],
                    "static": [],
                })
            else:
                kind = "static" if len(words) > 2 and words[2] == "static" else "methods"
                counts = [int(n) for n in words[1].split("|")]
                classes[-1][kind].append((words[0], counts))
    return classes


def load(module):
    return bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", module + ".json"))


def table_classes(module):
    table = load(module)
    by_native = {cls["native"]: cls["script"] for cls in table["classes"]}
    out = []
    for cls in table["classes"]:
        def listed(methods):
            result = []
            for m in methods:
                if "overloads" in m:
                    counts = [len(sig.get("args", [])) for sig in m["overloads"]]
                else:
                    n = len(m.get("args", []))
                    counts = list(range(n, n - m.get("optional", 0) - 1, -1))
                result.append((m["name"], counts))
            return result
        out.append({
            "script": cls["script"],
            "native": cls["native"],
            "parent": by_native[cls["parent"]] if cls.get("parent") else None,
            "constructor": bool(cls.get("constructor")),
            "finalizer": bool(cls.get("finalizer")),
            "extend": bool(cls.get("extend")),
            "methods": listed(cls.get("methods", [])),
            "static": listed(cls.get("static", [])),
        })
    return out


class ModuleTableTest(unittest.TestCase):
    def test_classes_in_registration_order(self):
        for module in MODULES:
            with self.subTest(module=module):
                self.assertEqual([c["script"] for c in table_classes(module)],
                                 [c["script"] for c in expected_classes(module)])

    def test_each_class_matches_its_list(self):
        for module in MODULES:
            for got, want in zip(table_classes(module), expected_classes(module)):
                with self.subTest(module=module, cls=want["script"]):
                    self.assertEqual(got, want)

    def test_module_names(self):
        for module in MODULES:
            with self.subTest(module=module):
                table = load(module)
                self.assertEqual(table["module"], module)
                self.assertEqual(table["namespace"], "pellum2d::renderer")
                self.assertEqual(table["source"], "jsb_%s_auto" % module)


if __name__ == "__main__":
    unittest.main()
