"""Every generated body that converts arguments looks its receiver up again after the
conversions (which may run script that frees it) and before anything uses the native object;
object arguments are tested again the same way. Checked over every real table and the fixtures."""

import glob
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402
from support import FIXTURES, TABLES, bound_by_tables  # noqa: E402

BODY = re.compile(r"^static bool (js_\w+)\(se::State& s\)\n\{\n(.*?)^\}\nSE_BIND_(FUNC|PROP_SET|CTOR|SUB_CLS_CTOR)\(\1[,)]",
                  re.M | re.S)
RECHECK = "SE_PRECONDITION2(s.nativeThisStillLive(), false, "
POINTER_ARG = re.compile(r"seval_to_native_ptr\((args\[\d+\]|arg\d+Holder), &(arg\d+)\)")
# Conversions that read native objects from inside their argument and hold them for the call.
HELD_CONVERSION = re.compile(r"seval_to_(spine_Vector_T_ptr|native_obj_property)\(")


def all_tables():
    for path in sorted(glob.glob(os.path.join(TABLES, "*.json"))):
        yield os.path.basename(path), bindgen.load_table(path)
    for name in ("mini.json", "options.json"):
        yield name, bindgen.load_table(os.path.join(FIXTURES, name))


def bodies():
    """(table, bound function, kind, body lines) of every generated method, setter and constructor."""
    bound = bound_by_tables()
    for table_name, table in all_tables():
        _, source = bindgen.generate(table, bound)
        for match in BODY.finditer(source):
            yield table_name, match.group(1), match.group(3), match.group(2).splitlines()


def is_conversion(line):
    """A line that converts a script argument: every conversion that can run script (strings,
    lists, records, property reads) goes through a seval_to_ converter."""
    return ("args[" in line or "s.args()[0]" in line) and "seval_to_" in line


class ReceiverRecheckTest(unittest.TestCase):
    def test_the_receiver_is_looked_up_again_after_the_conversions(self):
        checked = set()
        for table, name, kind, lines in bodies():
            if "s.nativeThisObject()" not in lines[0]:
                continue  # a static function: no receiver
            converted = False
            rechecks = 0
            for line in lines[2:]:
                if RECHECK in line:
                    self.assertIn('"%s : Invalid Native Object"' % name, line)
                    converted = False
                    rechecks += 1
                elif is_conversion(line):
                    converted = True
                elif re.search(r"\bcobj\b", line):
                    self.assertFalse(converted, "%s: %s uses its receiver after a conversion without looking"
                                     " it up again:\n%s" % (table, name, "\n".join(lines)))
            if any(is_conversion(line) for line in lines):
                self.assertGreater(rechecks, 0, "%s: %s converts arguments but never looks its receiver up again"
                                   % (table, name))
                checked.add(kind)
        # Both shapes are present in the real tables.
        self.assertEqual(checked, {"FUNC", "PROP_SET"})

    def test_object_arguments_are_tested_again_after_the_conversions(self):
        for table, name, _, lines in bodies():
            text = "\n".join(lines)
            for match in POINTER_ARG.finditer(text):
                still = "seval_still_native_ptr(%s, %s)" % match.groups()
                self.assertIn(still, text[match.end():], "%s: %s does not test %s again" % (table, name, match.group(2)))

    def test_natives_read_from_inside_arguments_are_tested_after_the_last_conversion(self):
        seen = 0
        for table, name, _, lines in bodies():
            text = "\n".join(lines)
            held = list(HELD_CONVERSION.finditer(text))
            if not held:
                continue
            seen += 1
            last = max(held[-1].end(), max(text.rfind(line) for line in lines if is_conversion(line)))
            self.assertIn("seval_held_natives_live()", text[last:], "%s: %s" % (table, name))
        self.assertGreater(seen, 0)


class ReportedPathTest(unittest.TestCase):
    def test_every_module_names_its_binding_source(self):
        bound = bound_by_tables()
        for table_name, table in all_tables():
            gen = bindgen.generator(table, bound)
            module_source = table["source"].split("/")[-1]
            expected = "pellum/scripting/js-bindings/auto/%s.cpp" % module_source
            for _, text in gen.sources():
                self.assertIn('#line ', text)
                for path in re.findall(r'^#line \d+ "([^"]+)"$', text, re.M):
                    self.assertEqual(path, expected, table_name)

    def test_spine_groups_name_the_spine_binding_source(self):
        table = bindgen.load_table(os.path.join(TABLES, "pellum2dx_spine_animation.json"))
        self.assertEqual(bindgen.generator(table, bound_by_tables()).reported_path(),
                         "pellum/scripting/js-bindings/auto/jsb_pellum2dx_spine_auto.cpp")


if __name__ == "__main__":
    unittest.main()
