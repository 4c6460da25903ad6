"""Helpers shared by the generator's tests: the real tables, generated with the classes their
sibling tables bind (as the build generates them)."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(os.path.dirname(HERE), "tables")
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, os.path.dirname(HERE))

import bindgen  # noqa: E402


def real_table(module):
    return bindgen.load_table(os.path.join(TABLES, "%s.json" % module))


def bound_by_tables():
    """Every class the real tables bind."""
    return bindgen.sibling_classes(os.path.join(TABLES, "gfx.json"))


def generate_real(module, table=None):
    """(header, source) of a real table (or of a changed copy of it)."""
    return bindgen.generate(table if table is not None else real_table(module), bound_by_tables())
