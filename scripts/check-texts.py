#!/usr/bin/env python3
"""Checks that no text the program ships says a part of it is missing or comes later.

Reads every text file under Data/ (language modules, help pages, settings, skins, templates) and
prints each line that promises a later version, says something is not built or not in this
version, or that a thing is not done "yet". Exits 1 when it finds one.

    scripts/check-texts.py [source root]
"""

import os
import re
import sys

PHRASES = re.compile(
    r"later version|comes? (in |with )?(a )?later|comes later|not built|until (they are|it is) built"
    r"|(not available|not supported) in this version|(does|do) not do yet|not (done|opened|shown|read) [^.]*\byet\b",
    re.IGNORECASE)
TEXT_ENDINGS = (".lang", ".html", ".htm", ".css", ".cfg", ".ini", ".skin", ".txt", ".md", ".tsv", ".xml",
                ".desktop", ".js")


def faults_in(root):
    faults = []
    for folder, subfolders, files in os.walk(os.path.join(root, "Data")):
        subfolders.sort()
        for name in sorted(files):
            if not name.lower().endswith(TEXT_ENDINGS):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if PHRASES.search(line):
                        faults.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()[:160]}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = faults_in(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
