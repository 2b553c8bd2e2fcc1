#!/usr/bin/env python3
"""The layout check finds each kind of fault planted in a small tree of its own, and passes the tree
without them.

    scripts/test_check_layout.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layout.py")
FLOORS = """\
0 Platform/base headless
1 Platform/ui   qt
2 Main/core     headless
3 Main/library  headless
4 Main/browser  qt
"""
# A tree that keeps the plan: role folders that point one way, rooms that include down.
CLEAN = {
    "Platform/base/File.h": "#pragma once\n#include <unistd.h>\n",
    "Platform/ui/Window.h": "#pragma once\n#include <QWidget>\n",
    "Main/core/util/Text.h": "#pragma once\n#include <string>\n",
    "Main/core/io/Stream.h": '#pragma once\n#include "Main/core/util/Text.h"\n',
    "Main/library/Library.h": '#pragma once\n#include "Main/core/io/Stream.h"\n',
    "Main/browser/host/Host.h": '#pragma once\n#include "Main/library/Library.h"\n',
    "Main/browser/panes/Pane.cpp": '#include "Main/browser/host/Host.h"\n#include "Platform/ui/Window.h"\n',
}


class CheckLayoutTest(unittest.TestCase):
    def run_check(self, changes):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "scripts"))
            with open(os.path.join(root, "scripts", "floors.txt"), "w") as floors:
                floors.write(FLOORS)
            for path, text in {**CLEAN, **changes}.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as file:
                    file.write(text)
            result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_a_tree_that_keeps_the_plan_passes(self):
        code, output = self.run_check({})
        self.assertEqual(code, 0, output)

    def test_each_planted_fault_is_found(self):
        cases = {
            "an include up a floor": ({"Main/core/util/Up.h": '#include "Main/library/Library.h"\n'},
                                       "Main/core (floor 2) includes Main/library (floor 3)"),
            "a headless room on the window layer": (
                {"Main/library/Window.cpp": '#include "Platform/ui/Window.h"\n'},
                "headless Main/library includes Platform/ui"),
            "a cycle of role folders": ({"Main/core/util/Back.h": '#include "Main/core/io/Stream.h"\n'},
                                        "Role folders of Main/core include each other in a cycle: io, util"),
            "a role folder and its room's own files": (
                {"Main/browser/Root.h": '#include "Main/browser/panes/Pane.h"\n',
                 "Main/browser/panes/Pane.h": '#include "Main/browser/Root.h"\n'},
                "Role folders of Main/browser include each other in a cycle: ., panes"),
            "a system header under Main/": ({"Main/core/io/Posix.cpp": "#include <unistd.h>\n"},
                                            "#include <unistd.h>: Main/ reaches the system"),
            "a folder of system headers": ({"Main/core/io/Stat.cpp": "#include <sys/stat.h>\n"},
                                           "#include <sys/stat.h>"),
            "a Qt header under Main/": ({"Main/browser/panes/Direct.cpp": "#include <QPainter>\n"},
                                        "#include <QPainter>"),
            "a folder in no room": ({"Main/other/Loose.h": "#pragma once\n"}, "in no room"),
        }
        for name, (changes, expected) in cases.items():
            with self.subTest(name):
                code, output = self.run_check(changes)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_a_cycle_of_folders_under_main_is_found_across_floors(self):
        # Each include is legal room by room only if the floors are wrong; the plan here puts
        # two rooms of one folder apart so that the folder grain sees what the room grain cannot.
        floors = FLOORS + "1 Main/library/model headless\n"
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "scripts"))
            with open(os.path.join(root, "scripts", "floors.txt"), "w") as file:
                file.write(floors)
            tree = dict(CLEAN)
            tree["Main/library/model/Model.h"] = "#pragma once\n"
            tree["Main/core/util/Uses.h"] = '#include "Main/library/model/Model.h"\n'
            for path, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as out:
                    out.write(text)
            result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn("Folders under Main/ include each other in a cycle: Main/core, Main/library", result.stdout)


if __name__ == "__main__":
    unittest.main()
