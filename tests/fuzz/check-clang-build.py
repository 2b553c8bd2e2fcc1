#!/usr/bin/env python3
"""Compiles the sources the fuzz programs are built from with Debian 12's clang (syntax only).

tests/fuzz/run.sh builds the fuzz programs, and with them every library of the program, with clang,
while the other builds use g++: a construct only g++ accepts would stop the fuzzers before any of
them runs. Each source of Main/, Platform/ and Components/ and each fuzz program's own source is
compiled with the include paths and definitions compile_commands.json gives it. As for the header
check, sources that passed before with the same content of every project file they include are
not compiled again; the passes are kept in the build folder.

    tests/fuzz/check-clang-build.py <source root> <build folder> [--jobs N]
"""

import argparse
import importlib.util
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_headers", os.path.join(HERE, "..", "..", "scripts", "check-headers.py"))
headers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(headers)

PASSES = "clang-check-passes.txt"


def fuzz_sources(root, build):
    """Each source the fuzz programs compile, relative to the root, with its flags."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
        entries = json.load(file)
    sources = {}
    for entry in entries:
        source = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
        if source.startswith(tuple(r + "/" for r in headers.ROOTS)) or "/fuzz/" in source:
            sources[source] = headers.command_flags(entry)[1]
    return sources


def check(root, compiler, source, flags):
    result = subprocess.run([compiler, *flags, "-fsyntax-only", "-Wno-everything", source], cwd=root,
                            capture_output=True, text=True)
    return None if result.returncode == 0 else "\n".join(result.stderr.splitlines()[:8])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    options = parser.parse_args()
    root = os.path.abspath(options.root)
    compiler = shutil.which("clang++")
    if not compiler:
        sys.exit("clang++ is missing: scripts/install-deps.sh installs it")
    sources = fuzz_sources(root, options.build)
    if not sources:
        sys.exit("no compile commands for the fuzz programs' sources: configure with CMAKE_EXPORT_COMPILE_COMMANDS")

    texts = {}
    items = [(source, headers.closure_key(root, source, compiler, flags, texts), (root, compiler, source, flags))
             for source, flags in sorted(sources.items())]
    failures, compiled = headers.run_unless_passed(options.build, PASSES, options.jobs, items, check)

    for source, error in sorted(failures):
        print(f"{source}: clang does not compile it\n{error}\n")
    print(f"{len(sources)} sources, {compiled} compiled with {compiler}, {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
