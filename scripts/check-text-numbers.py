#!/usr/bin/env python3
"""Checks that every UI text the program asks for by number stands in the English language module.

A text number the module lacks loads as an empty string: a progress window then shows ": 42%", a
message box nothing at all. This reads the numbers of Data/Resource0.lang's [Strings] sections and
looks through the sources under Main/, Components/ and Platform/ for the numbers they ask for:

- the argument of the text loaders (UiText, FormatUiText, LoadUIString, SetTextId, SetQuestionId,
  uiText, Message; the second argument of LoadString), a number or a constant of the same file;
- every constant whose name says it holds a text (kSomethingText, kTextSomething, ...Question,
  ...Tip, ...Title, ...Caption, ...Prompt) and whose value lies in the module's text range;
- the tooltip numbers of the skinned panels' control tables ({"Name", kind, id, tooltip}).

Prints each number that is missing with the places that ask for it and exits 1; exits 1 as well
when it finds implausibly few numbers (the patterns no longer match the sources).

    scripts/check-text-numbers.py [source root]
"""

import os
import re
import sys

TEXT_RANGE = range(11000, 20000)
LOADERS = r"UiText|FormatUiText|LoadUIString|SetTextId|SetQuestionId|uiText|Message"
ARGUMENT = r"(?:static_cast<[^>]*>\()?\s*([A-Za-z_][A-Za-z0-9_]*|\d+)"
LOADER_CALL = re.compile(r"\b(?:" + LOADERS + r")\s*\(\s*" + ARGUMENT)
LOAD_STRING = re.compile(r"\bLoadString\s*\([^,()]*(?:\([^()]*\))?[^,()]*,\s*" + ARGUMENT)
CONSTANT = re.compile(r"\b(k[A-Za-z0-9_]+)\s*=\s*(\d+)\b")
TEXT_NAME = re.compile(r"Text|Question|Tip|Title|Caption|Prompt")
CONTROL_ROW = re.compile(r"\{\s*\"[^\"]*\"\s*,\s*[A-Za-z_:]+\s*,\s*[A-Za-z0-9_:()<> ]+\s*,\s*(\d+)\s*[,}]")
# Fewer numbers than this means the patterns stopped matching the way the sources ask for texts.
PLAUSIBLE_MINIMUM = 300


def module_numbers(path):
    numbers, section = set(), None
    with open(path, encoding="utf-8") as module:
        for line in module:
            if line.startswith("["):
                section = line.strip()
                continue
            match = re.match(r"\s*(\d+)\s*=", line)
            if match and section == "[Strings]":
                numbers.add(int(match.group(1)))
    return numbers


def asked_numbers(root):
    asked = {}

    def note(number, place):
        asked.setdefault(number, []).append(place)

    for base in ("Main", "Components", "Platform"):
        for folder, subfolders, files in os.walk(os.path.join(root, base)):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                where = os.path.relpath(path, root)
                line_of = lambda offset: text.count("\n", 0, offset) + 1
                constants = {m.group(1): int(m.group(2)) for m in CONSTANT.finditer(text)}
                for match in CONSTANT.finditer(text):
                    value = int(match.group(2))
                    if TEXT_NAME.search(match.group(1)) and value in TEXT_RANGE:
                        note(value, f"{where}:{line_of(match.start())} {match.group(1)}")
                for pattern in (LOADER_CALL, LOAD_STRING):
                    for match in pattern.finditer(text):
                        argument = match.group(1)
                        value = int(argument) if argument.isdigit() else constants.get(argument)
                        if value is not None and value > 0:
                            note(value, f"{where}:{line_of(match.start())} {match.group(0).strip()}")
                for match in CONTROL_ROW.finditer(text):
                    value = int(match.group(1))
                    if value:
                        note(value, f"{where}:{line_of(match.start())} tooltip")
    return asked


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    have = module_numbers(os.path.join(root, "Data", "Resource0.lang"))
    asked = asked_numbers(root)
    if len(asked) < PLAUSIBLE_MINIMUM:
        print(f"only {len(asked)} text numbers found in the sources: the patterns no longer match them")
        return 1
    missing = sorted(number for number in asked if number not in have)
    for number in missing:
        print(f"{number} is not in Data/Resource0.lang, asked for at:")
        for place in asked[number]:
            print(f"    {place}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
