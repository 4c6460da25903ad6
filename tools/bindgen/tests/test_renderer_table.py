"""The renderer table against the list of classes and functions the renderer bindings must
expose (fixtures/renderer_bound_functions.txt)."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402
from test_gfx_table import expected_classes, table_classes  # noqa: E402


class RendererTableTest(unittest.TestCase):
    def test_each_class_matches_its_list(self):
        got, want = table_classes("renderer"), expected_classes("renderer")
        self.assertEqual([c["script"] for c in got], [c["script"] for c in want])
        for g, w in zip(got, want):
            with self.subTest(cls=w["script"]):
                self.assertEqual(g, w)

    def test_module_names(self):
        table = bindgen.load_table(os.path.join(os.path.dirname(HERE), "tables", "renderer.json"))
        self.assertEqual(table["module"], "renderer")
        self.assertEqual(table["namespace"], "pellum2d::renderer")
        self.assertEqual(table["source"], "jsb_renderer_auto")


if __name__ == "__main__":
    unittest.main()
