#!/usr/bin/env python3
"""Copies the hero skeleton fixtures (JSON, binary and atlas) into the writable folder given."""
import os
import shutil
import sys

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editor-support", "spine", "fixtures")
for name in ("hero.json", "hero.skel", "hero.atlas"):
    shutil.copy(os.path.join(FIXTURES, name), os.path.join(sys.argv[1], name))
