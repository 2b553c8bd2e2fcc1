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
3 Components/Faces headless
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
    # What the header rule allows: the standard libraries and the intrinsics anywhere under Main/,
    # the codec libraries in the codecs, a named exception in its own place.
    "Main/library/Standard.cpp": "#include <cstring>\n#include <filesystem>\n#include <stdint.h>\n#  include <vector>\n",
    "Main/core/kernels/BlendSse2.cpp": "#include <emmintrin.h>\n#include <immintrin.h>\n#include <cpuid.h>\n",
    "Main/core/codecs/Jpeg.cpp": "#include <turbojpeg.h>\n#include <jpeglib.h>\n#include <csetjmp>\n",
    "Main/core/codecs/vector/Wmf.cpp": "#include <libwmf/api.h>\n#include <png.h>\n",
    "Main/library/metadata/Exif.cpp": '#include "Main/core/util/Text.h"\n#include <libexif/exif-data.h>\n',
    # A component includes the standard libraries and the project's headers below it, as Main/ does.
    "Components/Faces/Faces.cpp": '#include "Main/core/util/Text.h"\n#include <vector>\n#include <cstdint>\n',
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
            "a Qt header under Main/": ({"Main/browser/panes/Direct.cpp": "#include <QPainter>\n"},
                                        "#include <QPainter>: Main/ includes the standard libraries"),
            "a folder in no room": ({"Main/other/Loose.h": "#pragma once\n"}, "in no room"),
            "a Qt header in a headless room": ({"Platform/base/Text.h": "#pragma once\n#include <QString>\n"},
                                               "Platform/base/Text.h:2: #include <QString>: headless Platform/base "
                                               "links no Qt"),
        }
        for name, (changes, expected) in cases.items():
            with self.subTest(name):
                code, output = self.run_check(changes)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_each_header_kind_outside_the_allow_list_is_found(self):
        # One file a kind: what the system, the window toolkit and the other libraries offer stays
        # behind Platform/, a codec library behind the codecs, an exception in its own place.
        behind_platform = "Main/ includes the standard libraries and the intrinsics"
        cases = {
            "strings": ("Main/library/Names.cpp", "<strings.h>", behind_platform),
            "unistd": ("Main/core/io/Posix.cpp", "<unistd.h>", behind_platform),
            "fontconfig": ("Main/browser/panes/Fonts.cpp", "<fontconfig/fontconfig.h>", behind_platform),
            "turbojpeg outside the codecs": ("Main/browser/panes/Rotate.cpp", "<turbojpeg.h>",
                                             "allowed only in Main/core/codecs"),
            "Qt by module": ("Main/library/Model.cpp", "<QtCore/QString>", behind_platform),
            "X11": ("Main/browser/panes/Screen.cpp", "<X11/Xlib.h>", behind_platform),
            "sys": ("Main/core/io/Stat.cpp", "<sys/stat.h>", behind_platform),
            "pthread": ("Main/core/util/Threads.cpp", "<pthread.h>", behind_platform),
            "dlfcn": ("Main/library/Plugin.cpp", "<dlfcn.h>", behind_platform),
            "a codec library beside the codecs": ("Main/core/image/Png.cpp", "<png.h>",
                                                  "allowed only in Main/core/codecs"),
            "a codec library in a folder named like the codecs": ("Main/core/codecsextra/Gif.cpp", "<gif_lib.h>",
                                                                   "allowed only in Main/core/codecs"),
            "an exception outside its place": ("Main/library/Tags.cpp", "<libexif/exif-data.h>",
                                               "allowed only in Main/library/metadata"),
            "POSIX in the codecs": ("Main/core/codecs/Mapped.cpp", "<sys/mman.h>", behind_platform),
            "a library header in quotes": ("Main/library/Quoted.cpp", '"fontconfig/fontconfig.h"',
                                           "not a file of the tree"),
            "a header in quotes by a relative path": ("Main/library/Relative.cpp", '"../core/util/Text.h"',
                                                      "not a file of the tree"),
            "Qt in a component": ("Components/Faces/Picture.cpp", "<QImage>",
                                  "Components/ includes the standard libraries; the system, Qt and other "
                                  "libraries stand behind Platform/"),
            "the system in a component": ("Components/Faces/Files.cpp", "<unistd.h>",
                                          "Components/ includes the standard libraries;"),
            "an intrinsic in a component": ("Components/Faces/Sum.cpp", "<emmintrin.h>", "allowed only in Main "),
        }
        for name, (path, header, expected) in cases.items():
            with self.subTest(name):
                code, output = self.run_check({path: f"#pragma once\n#include {header}\n"})
                self.assertEqual(code, 1, output)
                self.assertIn(f"{path}:2: #include {header}: {expected}", output)
                self.assertEqual(output.count(": #include "), 1, output)

    def test_an_include_written_to_hide_its_target_is_found(self):
        # The compiler finds each of these headers; the check must see the file it reaches.
        behind_platform = "Main/ includes the standard libraries and the intrinsics"
        cases = {
            "a quoted path climbing back up a floor": (
                "Main/core/util/Sneak.h", '#include "Main/core/../library/Library.h"',
                "Main/core (floor 2) includes Main/library (floor 3)"),
            "a project header in angle brackets up a floor": (
                "Platform/base/Up.h", "#include <Main/core/util/Text.h>",
                "Platform/base (floor 0) includes Main/core (floor 2)"),
            "a project header in angle brackets onto the window layer": (
                "Main/library/Angle.cpp", "#include <Platform/ui/Window.h>",
                "headless Main/library includes Platform/ui"),
            "a path relative to the including file": (
                "Platform/base/Relative.h", '#include "../ui/Window.h"',
                "Platform/base (floor 0) includes Platform/ui (floor 1)"),
            "include_next of a system header": (
                "Main/library/Next.cpp", "#include_next <unistd.h>", behind_platform),
            "a system header climbing out of an allowed folder": (
                "Main/library/metadata/Climb.cpp", "#include <libexif/../unistd.h>", behind_platform),
            "a standard header's name as a folder": (
                "Main/library/Folder.cpp", "#include <vector/../sys/mman.h>", behind_platform),
            "a header named by a macro": (
                "Main/library/Macro.cpp", "#include SYSTEM_HEADER", "a header the line does not name"),
            "a header on the next line": (
                "Main/library/Continued.cpp", "#include \\\n<unistd.h>", "a header the line does not name"),
            "#import": ("Main/library/Import.cpp", "#import <unistd.h>", "a header the line does not name"),
        }
        for name, (path, line, expected) in cases.items():
            with self.subTest(name):
                code, output = self.run_check({path: f"#pragma once\n{line}\n"})
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)
                self.assertIn(f"{path}:2:", output)

    def test_every_kind_of_source_file_is_read(self):
        # A fragment a source includes is compiled as it is; its name does not hide what it includes.
        behind_platform = "Main/ includes the standard libraries and the intrinsics"
        up_a_floor = "Main/core (floor 2) includes Main/library (floor 3)"
        cases = {
            ".inc": ("Main/library/Posix.inc", "#include <unistd.h>", behind_platform),
            ".inl": ("Main/library/Inline.inl", "#include <QString>", behind_platform),
            ".hpp": ("Main/core/util/Up.hpp", '#include "Main/library/Library.h"', up_a_floor),
            ".cc": ("Main/core/util/Up.cc", '#include "Main/library/Library.h"', up_a_floor),
            ".ipp": ("Main/other/Loose.ipp", "#include <vector>", "in no room"),
        }
        for name, (path, line, expected) in cases.items():
            with self.subTest(name):
                code, output = self.run_check({path: f"{line}\n", "Main/library/User.cpp": f'#include "{path}"\n'})
                self.assertEqual(code, 1, output)
                self.assertIn(path, output)
                self.assertIn(expected, output)

    def test_a_file_built_without_qt_in_a_window_room_stays_off_the_window_layer(self):
        # A window room whose players and albums build into a target without Qt, as a test program
        # marked HEADLESS proves; the plan marks only the players' folder headless.
        floors = FLOORS + "5 Main/sequence qt\n4 Main/sequence/player headless\n6 tests qt\n"
        engine = {
            "Platform/ui/CMakeLists.txt": "add_library(platform_ui STATIC Window.cpp)\n"
                                          "target_link_libraries(platform_ui PUBLIC Qt6::Widgets)\n",
            "Platform/ui/Window.cpp": '#include "Platform/ui/Window.h"\n',
            "Main/library/CMakeLists.txt": "add_library(library STATIC Library.cpp)\n",
            "Main/library/Library.cpp": '#include "Main/library/Library.h"\n',
            "Main/sequence/CMakeLists.txt": (
                "add_library(engine STATIC player/Player.cpp albums/Album.cpp)  # no Qt\n"
                "target_link_libraries(engine PUBLIC library)\n"
                "set(window_sources\n  Services.cpp\n)\n"
                "add_library(windows STATIC ${window_sources})\n"
                "target_link_libraries(windows PUBLIC engine platform_ui)\n"),
            "Main/sequence/player/Player.h": '#pragma once\n#include "Main/library/Library.h"\n',
            "Main/sequence/player/Player.cpp": '#include "Main/sequence/player/Player.h"\n',
            "Main/sequence/albums/Album.h": '#pragma once\n#include "Main/sequence/albums/Shared.h"\n',
            "Main/sequence/albums/Album.cpp": '#include "Main/sequence/albums/Album.h"\n'
                                              '#include "Main/sequence/player/Player.h"\n',
            "Main/sequence/albums/Shared.h": "#pragma once\n#include <vector>\n",
            "Main/sequence/Services.h": '#pragma once\n#include "Main/sequence/player/Player.h"\n',
            "Main/sequence/Services.cpp": '#include "Main/sequence/Services.h"\n#include "Platform/ui/Window.h"\n',
            "tests/CMakeLists.txt": "tavelor_add_test(engine HEADLESS\n"
                                    "  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sequence/AlbumTest.cpp LIBS engine)\n",
            "tests/sequence/AlbumTest.cpp": '#include "Main/sequence/albums/Album.h"\n#include "tests/support/Env.h"\n',
            "tests/support/Env.h": "#pragma once\n#include <cstdlib>\n",
        }
        cases = {
            "the clean engine": ({}, None),
            "an album source including a source of the window room": (
                {"Main/sequence/albums/Album.cpp": '#include "Main/sequence/Services.h"\n'},
                'Main/sequence/albums/Album.cpp:1: #include "Main/sequence/Services.h": built without Qt into '
                "engine, includes Main/sequence/Services.h, which only windows on the window layer builds"),
            "an album header including the window toolkit's room": (
                {"Main/sequence/albums/Album.h": '#pragma once\n#include "Platform/ui/Window.h"\n'},
                'Main/sequence/albums/Album.h:2: #include "Platform/ui/Window.h": built without Qt into engine '
                "and 1 more, includes Platform/ui/Window.h, which only platform_ui on the window layer builds"),
            "a header no target builds, which the engine reaches, including the window room": (
                {"Main/sequence/albums/Shared.h": '#pragma once\n#include "Main/sequence/Services.h"\n'},
                'Main/sequence/albums/Shared.h:2: #include "Main/sequence/Services.h": built without Qt into '
                "engine and 1 more, includes Main/sequence/Services.h"),
            "a Qt header in a test helper the headless test program reaches": (
                {"tests/support/Env.h": "#pragma once\n#include <QString>\n"},
                "tests/support/Env.h:2: #include <QString>: built without Qt into test_engine, includes a Qt header"),
        }
        for name, (changes, expected) in cases.items():
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as root:
                    os.makedirs(os.path.join(root, "scripts"))
                    with open(os.path.join(root, "scripts", "floors.txt"), "w") as file:
                        file.write(floors)
                    for path, text in {**CLEAN, **engine, **changes}.items():
                        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                        with open(os.path.join(root, path), "w") as out:
                            out.write(text)
                    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout)
                    continue
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)
                self.assertEqual(result.stdout.count(": #include "), 1, result.stdout)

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
