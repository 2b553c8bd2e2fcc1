#!/usr/bin/env python3
"""Checks every include of the tree against the floor plan in scripts/floors.txt.

An include may point into the file's own room or down a floor; a headless room may not include a
room that stands on the window layer. Every source folder must belong to a room of the table. The
folders under Main/ include each other without a cycle, and so do the role folders inside each room
(a room's own files count as the folder "."). Nothing under Main/ includes a system header of the
platform or a Qt header: those stand behind Platform/. Prints each fault and exits 1 when there is one.

    scripts/check-layout.py [source root]
"""

import collections
import os
import re
import sys

SOURCES = (".h", ".cpp", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Headers of the operating system and of the window toolkit that Main/ reaches only through Platform/.
PLATFORM_HEADER = re.compile(r'^\s*#\s*include\s+<((unistd|fcntl|dirent|poll|pthread|dlfcn|termios|sched|'
                             r'signal|syslog|pwd|grp|glob|fnmatch|spawn|mntent|libudev|gphoto2|sane)\.h|'
                             r'(sys|linux|netinet|arpa|gphoto2|sane|libburn|libisofs)/[^>]+|Q[A-Za-z]*(/[^>]*)?)>')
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


def cycles(edges):
    """The strongly connected parts of more than one node of a graph {node: {node: why}}."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(start):
        # Tarjan's walk with an explicit stack, so that deep graphs need no recursion.
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, following = work[-1]
            for target in following:
                if target not in index:
                    index[target] = low[target] = len(index)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(edges.get(target, ())))))
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    part = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        part.append(member)
                        if member == node:
                            break
                    if len(part) > 1:
                        found.append(sorted(part))

    for node in sorted(set(edges) | {t for targets in edges.values() for t in targets}):
        if node not in index:
            visit(node)
    return found


def cycle_faults(edges, grain):
    faults = []
    for part in cycles(edges):
        members = set(part)
        links = [f"{a} -> {b} ({why})" for a in part for b, why in sorted(edges.get(a, {}).items()) if b in members]
        faults.append(f"{grain} include each other in a cycle: {', '.join(part)}\n    " + "\n    ".join(links))
    return faults


def role_folder(path, room):
    """The role folder of a file inside its room: the room's first folder level, '.' for its own files."""
    rest = os.path.dirname(path)[len(room):].strip("/")
    return rest.split("/", 1)[0] if rest else "."


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rooms = read_floors(os.path.join(root, "scripts", "floors.txt"))
    faults = []
    main_folders = collections.defaultdict(dict)
    role_folders = collections.defaultdict(lambda: collections.defaultdict(dict))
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
                        if top == "Main" and PLATFORM_HEADER.match(line):
                            faults.append(f"{path}:{number}: {line.strip()}: Main/ reaches the system and Qt "
                                          "through Platform/")
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        included = match.group(1)
                        target = room_of(included, rooms)
                        if top == "Main" and included.startswith("Main/"):
                            mine, theirs = "/".join(path.split("/")[:2]), "/".join(included.split("/")[:2])
                            if mine != theirs:
                                main_folders[mine].setdefault(theirs, f"{path} includes {included}")
                        if target == source and top in ("Main", "Platform", "Components"):
                            mine, theirs = role_folder(path, source), role_folder(included, source)
                            if mine != theirs:
                                role_folders[source][mine].setdefault(theirs, f"{path} includes {included}")
                        if target is None or target == source:
                            continue
                        target_floor, target_qt = rooms[target]
                        where = f"{path}:{number}: {match.group(1)}"
                        if target_floor >= floor:
                            faults.append(f"{where}: {source} (floor {floor}) includes {target} (floor {target_floor})")
                        elif target_qt and not qt:
                            faults.append(f"{where}: headless {source} includes {target}, which stands on the window layer")
    faults += cycle_faults(main_folders, "Folders under Main/")
    for room in sorted(role_folders):
        faults += cycle_faults(role_folders[room], f"Role folders of {room}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} faults against the floor plan")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
