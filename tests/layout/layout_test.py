#!/usr/bin/env python3
"""The front ends (the command line, the page, the window program) stand on
the libraries and never on one another: no front end includes another's
header or builds another's source, and no library reaches up into a front
end.

    layout_test.py SOURCE_DIR
"""
import os
import re
import sys
import unittest

TOP = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
FRONT_ENDS = ("cli", "web", "app")
LIBRARIES = ("messages", "platform", "text", "settings", "engine", "report", "roll", "dump", "batch")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(folder):
    for root, _, files in os.walk(os.path.join(TOP, folder)):
        if "vendor" in root.split(os.sep):
            continue
        for name in files:
            if name.endswith((".cpp", ".h", ".c", ".def", ".rc")):
                yield os.path.join(root, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


class Layout(unittest.TestCase):
    def test_no_front_end_includes_another(self):
        for front in FRONT_ENDS:
            others = [f for f in FRONT_ENDS if f != front]
            for path in sources(front):
                for name in includes(path):
                    with self.subTest(file=os.path.relpath(path, TOP), include=name):
                        self.assertNotIn(name.split("/")[0], others)

    def test_no_library_includes_a_front_end(self):
        for library in LIBRARIES:
            for path in sources(library):
                for name in includes(path):
                    with self.subTest(file=os.path.relpath(path, TOP), include=name):
                        self.assertNotIn(name.split("/")[0], FRONT_ENDS)

    def test_no_front_end_builds_another_ones_sources(self):
        for front in FRONT_ENDS:
            path = os.path.join(TOP, front, "CMakeLists.txt")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for other in FRONT_ENDS:
                if other == front:
                    continue
                # ${CMAKE_SOURCE_DIR}/cli/..., ../cli/..., or a variable set to that folder
                pattern = r"(\$\{CMAKE_SOURCE_DIR\}|\.\.)/%s\b" % other
                with self.subTest(front=front, other=other):
                    self.assertIsNone(re.search(pattern, text))

    def test_every_library_is_a_target_of_its_own(self):
        for library in LIBRARIES:
            path = os.path.join(TOP, library, "CMakeLists.txt")
            with self.subTest(library=library):
                self.assertTrue(os.path.exists(path))
                with open(path, encoding="utf-8") as f:
                    self.assertRegex(f.read(), r"add_library\(quilmo_")


if __name__ == "__main__":
    unittest.main()
