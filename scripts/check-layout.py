#!/usr/bin/env python3
"""Checks every include of the tree against the floor plan in scripts/floors.txt.

An include may point into the file's own room or down a floor; a headless room may not include a
room that stands on the window layer. Every source folder must belong to a room of the table. Prints
each offending include and exits 1 when there is one.

    scripts/check-layout.py [source root]
"""

import os
import re
import sys

SOURCES = (".h", ".cpp", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
TOP_FOLDERS = ("Platform", "Main", "Components", "Tools", "bench", "tests")


def read_floors(path):
    rooms = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) != 3 or not line[0].isdigit() or line[2] not in ("qt", "headless"):
                sys.exit(f"{path}:{number}: expected 'floor room qt|headless'")
            rooms[line[1]] = (int(line[0]), line[2] == "qt")
    return rooms


def room_of(path, rooms):
    """The longest room folder that holds the path, or None."""
    best = None
    for room in rooms:
        if (path == room or path.startswith(room + "/")) and (best is None or len(room) > len(best)):
            best = room
    return best


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rooms = read_floors(os.path.join(root, "scripts", "floors.txt"))
    faults = []
    for top in TOP_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = [s for s in subfolders if not s.startswith(".")]
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                source = room_of(path, rooms)
                if source is None:
                    faults.append(f"{path}: in no room of scripts/floors.txt")
                    continue
                floor, qt = rooms[source]
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        target = room_of(match.group(1), rooms)
                        if target is None or target == source:
                            continue
                        target_floor, target_qt = rooms[target]
                        where = f"{path}:{number}: {match.group(1)}"
                        if target_floor >= floor:
                            faults.append(f"{where}: {source} (floor {floor}) includes {target} (floor {target_floor})")
                        elif target_qt and not qt:
                            faults.append(f"{where}: headless {source} includes {target}, which stands on the window layer")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes break the floor plan")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
