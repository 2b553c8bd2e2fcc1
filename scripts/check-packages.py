#!/usr/bin/env python3
"""Checks that the package lists name every package the build and the tests need.

Every find of the CMake files (pkg_check_modules, pkg_get_variable, find_package with each Qt
component, find_program, find_library) must have its row in scripts/finds.txt, every row must still
be used (a tool row: its name is run somewhere under tests/, Tools/ or scripts/), and each row's
package must stand in the list of the place that needs it. On a Debian machine each row is also
checked against what is installed: the file pkg-config, CMake (through the build's cache) or the
program search found belongs to the row's package or to a package it depends on. Prints each fault
and exits 1 when there is one.

    scripts/check-packages.py [source root] [build folder]
"""

import os
import re
import shutil
import subprocess
import sys

CMAKE_FILES = ("CMakeLists.txt",)
SKIP_FOLDERS = ("build", ".git")
CALL = re.compile(r"\b(pkg_check_modules|pkg_get_variable|find_package|find_program|find_library)\s*\(([^)]*)\)",
                  re.IGNORECASE | re.DOTALL)
KEYWORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH", "CONFIG", "MODULE",
            "COMPONENTS", "OPTIONAL_COMPONENTS", "NAMES", "PATHS", "HINTS"}
SYSTEM_PATHS = ("/usr/bin", "/usr/sbin", "/bin", "/sbin")


def read_list(path):
    """The package names of a list file: one a line, '#' starts a comment."""
    names = set()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as text:
            for line in text:
                line = line.split("#", 1)[0].split()
                if line:
                    names.add(line[0])
    return names


def read_table(path):
    rows = {}
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) not in (3, 4) or fields[0] not in ("module", "package", "program", "library", "tool"):
                sys.exit(f"{path}:{number}: expected 'kind name package [cache variable]'")
            rows[(fields[0], fields[1])] = (fields[2], fields[3] if len(fields) == 4 else None)
    return rows


def finds_in(root):
    """(kind, name, file) for every find of the CMake files."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if s not in SKIP_FOLDERS and not s.startswith(".")]
        for name in files:
            if name not in CMAKE_FILES and not name.endswith(".cmake"):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as text:
                body = re.sub(r"#[^\n]*", "", text.read())
            for call, arguments in CALL.findall(body):
                words = arguments.split()
                call = call.lower()
                if call == "pkg_check_modules":
                    for word in words[1:]:
                        if word.upper() not in KEYWORDS:
                            found.append(("module", re.split(r"[<>=]", word)[0], relative))
                elif call == "pkg_get_variable":
                    found.append(("module", words[1], relative))
                elif call == "find_package":
                    if words[0] == "Qt6" and "COMPONENTS" in words:
                        for word in words[words.index("COMPONENTS") + 1:]:
                            if word.upper() in KEYWORDS:
                                break
                            found.append(("package", words[0] + word, relative))
                    else:
                        found.append(("package", words[0], relative))
                elif call == "find_program":
                    found.append(("program", words[1], relative))
                elif call == "find_library":
                    found.append(("library", words[1], relative))
    return found


def lists_for(relative, root):
    """The packages a place of the tree may count on."""
    names = read_list(os.path.join(root, "scripts", "packages.txt"))
    if relative.startswith("bench/"):
        names |= read_list(os.path.join(root, "bench", "packages.txt"))
    if relative.startswith("tests/fuzz/"):
        names |= read_list(os.path.join(root, "tests", "fuzz", "packages.txt"))
    return names


def scripts_and_tests(root):
    """The text of every test, tool and script source, as one string."""
    texts = []
    for top in ("tests", "Tools", "scripts"):
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = [s for s in subfolders if not s.startswith(".") and s != "fixtures"]
            for file in files:
                if file == "finds.txt" or not file.endswith((".cpp", ".h", ".sh", ".py", ".txt")):
                    continue
                with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as text:
                    texts.append(text.read())
    return "\n".join(texts)


def tool_used(name, text):
    """Whether a tool's name is run anywhere in the tests, tools or scripts."""
    return re.search(r"(?<![\w.-])" + re.escape(name) + r"(?![\w-])", text) is not None


def read_cache(build):
    cache = {}
    path = os.path.join(build, "CMakeCache.txt") if build else ""
    if path and os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as text:
            for line in text:
                match = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
                if match:
                    cache[match.group(1)] = match.group(2)
    return cache


def owners(paths):
    """The package dpkg says holds each file (its real path tried too), asked in one call."""
    candidates = sorted({c for p in paths for c in (p, os.path.realpath(p))})
    result = subprocess.run(["dpkg", "-S"] + candidates, capture_output=True, text=True)
    held = {}
    for line in result.stdout.splitlines():
        packages, _, path = line.partition(": ")
        held[path.strip()] = packages.split(",")[0].split(":")[0].strip()
    return {p: held.get(p) or held.get(os.path.realpath(p)) for p in paths}


def depends(package, levels=2):
    """The package and what it depends on, a few levels down."""
    seen = {package}
    frontier = [package]
    for _ in range(levels):
        following = []
        for name in frontier:
            result = subprocess.run(["dpkg-query", "-W", "-f=${Depends},${Pre-Depends}", name],
                                    capture_output=True, text=True)
            for item in re.split(r"[,|]", result.stdout):
                dependency = item.strip().split(" ")[0].split(":")[0]
                if dependency and dependency not in seen:
                    seen.add(dependency)
                    following.append(dependency)
        frontier = following
    return seen


def found_file(kind, name, variable, cache):
    """The file that stands for a row on this machine, or None when it cannot be told."""
    if kind == "module":
        result = subprocess.run(["pkg-config", "--path", name], capture_output=True, text=True)
        return result.stdout.strip() if result.returncode == 0 else None
    if kind == "tool":
        for folder in SYSTEM_PATHS:
            candidate = os.path.join(folder, name)
            if os.path.exists(candidate):
                return candidate
        return None
    value = cache.get(variable) if variable else None
    if not value or value.endswith("-NOTFOUND") or not os.path.exists(value):
        return None
    if os.path.isdir(value):
        # A package's configuration folder, which packages may share: its configuration file tells.
        stem = variable[:-len("_DIR")]
        for file in (stem + "Config.cmake", stem.lower() + "-config.cmake"):
            if os.path.isfile(os.path.join(value, file)):
                return os.path.join(value, file)
        return None
    return value


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    build = sys.argv[2] if len(sys.argv) > 2 else None
    rows = read_table(os.path.join(root, "scripts", "finds.txt"))
    faults = []

    used = set()
    for kind, name, relative in finds_in(root):
        used.add((kind, name))
        row = rows.get((kind, name))
        if row is None:
            faults.append(f"{relative}: {kind} '{name}' has no row in scripts/finds.txt")
        elif row[0] not in lists_for(relative, root):
            faults.append(f"{relative}: {kind} '{name}' needs package {row[0]}, which its package list lacks")

    everyday = lists_for("", root)
    text = scripts_and_tests(root)
    for (kind, name), (package, _) in rows.items():
        if kind == "tool":
            if not tool_used(name, text):
                faults.append(f"scripts/finds.txt: tool '{name}' is run nowhere any more")
            elif package not in everyday:
                faults.append(f"scripts/finds.txt: tool '{name}' needs package {package}, "
                              "which scripts/packages.txt lacks")
        elif (kind, name) not in used:
            faults.append(f"scripts/finds.txt: {kind} '{name}' is found by no CMake file any more")

    if shutil.which("dpkg"):
        cache = read_cache(build)
        found = {key: found_file(key[0], key[1], row[1], cache) for key, row in rows.items()}
        held = owners([path for path in found.values() if path])
        for (kind, name), (package, _) in rows.items():
            path = found[(kind, name)]
            holder = held.get(path) if path else None
            if holder is not None and holder != package and holder not in depends(package):
                faults.append(f"scripts/finds.txt: {kind} '{name}' is {path} of package {holder}, not of {package}")

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s): the package lists or scripts/finds.txt need a line")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
