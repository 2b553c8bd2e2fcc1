#!/usr/bin/env python3
"""Compiles every header of Main/, Platform/ and Components/ alone, so that each one includes what
it uses. A header is checked with the include paths and definitions of its own source file, or of
a source of its folder (or of a folder below it, or of the nearest folder above that has one), as the build's
compile_commands.json gives them. Prints each header that fails with the compiler's first lines and exits 1 when there
is one. Headers that passed before with the same content of every project file they include
(and the same flags) are not compiled again: the passes are kept in the build folder.

    scripts/check-headers.py <source root> <build folder> [--jobs N]
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

ROOTS = ("Main", "Platform", "Components")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PASSES = "header-check-passes.txt"
# The flags that decide what a header means; code generation and warnings do not matter here.
KEEP_ALONE = ("-I", "-D", "-U", "-std=", "-m")
KEEP_WITH_NEXT = ("-isystem", "-I", "-D", "-include")


def command_flags(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    compiler, flags, i = args[0], [], 1
    if os.path.basename(compiler) == "ccache":
        compiler, i = args[1], 2
    while i < len(args):
        arg = args[i]
        if arg in KEEP_WITH_NEXT and i + 1 < len(args):
            flags += [arg, args[i + 1]]
            i += 2
            continue
        if arg.startswith(KEEP_ALONE):
            flags.append(arg)
        i += 1
    return compiler, flags


def folder_commands(root, build):
    """The compiler and flags of each C++ source, and of one source of each folder, relative to the root."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
        entries = json.load(file)
    sources, folders = {}, {}
    for entry in entries:
        source = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
        if not source.endswith(".cpp") or not source.startswith(tuple(r + "/" for r in ROOTS)):
            continue
        sources[source] = command_flags(entry)
        folders.setdefault(os.path.dirname(source), sources[source])
    return sources, folders


def flags_for(header, sources, folders):
    """The flags of the header's own source, else of its folder or a folder below it, else of the nearest
    folder above."""
    own = sources.get(header[:-2] + ".cpp")
    if own:
        return own
    folder = os.path.dirname(header)
    while folder:
        if folder in folders:
            return folders[folder]
        # A room's root header with its sources all in role folders below takes one of theirs.
        below = sorted(f for f in folders if f.startswith(folder + "/"))
        if below:
            return folders[below[0]]
        folder = os.path.dirname(folder)
    return None


def closure_key(root, header, compiler, flags, texts):
    """A digest of the flags and of every project file the header reaches through quoted includes."""
    digest = hashlib.sha1("\0".join([compiler, *flags]).encode())
    seen, stack = set(), [header]
    while stack:
        path = stack.pop()
        if path in seen:
            continue
        seen.add(path)
        if path not in texts:
            try:
                with open(os.path.join(root, path), "rb") as file:
                    texts[path] = file.read()
            except OSError:
                texts[path] = b""
        stack += INCLUDE.findall(texts[path].decode("utf-8", "replace"))
    for path in sorted(seen):
        digest.update(path.encode() + b"\0" + texts[path] + b"\0")
    return digest.hexdigest()


def check(root, header, compiler, flags):
    source = f'#include "{header}"\n'
    result = subprocess.run([compiler, *flags, "-fsyntax-only", "-x", "c++", "-"], input=source, cwd=root,
                            capture_output=True, text=True)
    if result.returncode == 0:
        return None
    return "\n".join(result.stderr.splitlines()[:8])


def run_unless_passed(build, passes_name, jobs, items, check):
    """Runs check(*args) for each (name, key, args) of items whose key did not pass before, on a pool
    of threads; keeps the keys that pass in the build folder's file passes_name. Returns the
    failures as (name, first lines) and how many were run."""
    passes_path = os.path.join(build, passes_name)
    try:
        with open(passes_path, encoding="utf-8") as file:
            passed = set(file.read().split())
    except OSError:
        passed = set()
    now_passing, failures = set(), []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        running = {}
        for name, key, args in items:
            if key in passed:
                now_passing.add(key)
                continue
            running[pool.submit(check, *args)] = (name, key)
        for job in concurrent.futures.as_completed(running):
            name, key = running[job]
            error = job.result()
            if error:
                failures.append((name, error))
            else:
                now_passing.add(key)
    with open(passes_path, "w", encoding="utf-8") as file:
        file.write("\n".join(sorted(now_passing)) + "\n")
    return failures, len(running)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    options = parser.parse_args()
    root = os.path.abspath(options.root)
    sources, folders = folder_commands(root, options.build)
    if not folders:
        sys.exit("no compile commands for the source folders: configure with CMAKE_EXPORT_COMPILE_COMMANDS")

    headers = []
    for top in ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            headers += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(".h")]
    headers.sort()

    texts, items, failures = {}, [], []
    for header in headers:
        command = flags_for(header, sources, folders)
        if command is None:
            failures.append((header, "no source folder at or above it in compile_commands.json"))
            continue
        items.append((header, closure_key(root, header, *command, texts), (root, header, *command)))
    failed, compiled = run_unless_passed(options.build, PASSES, options.jobs, items, check)
    failures += failed

    for header, error in sorted(failures):
        print(f"{header}: does not compile alone\n{error}\n")
    print(f"{len(headers)} headers, {compiled} compiled, {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
