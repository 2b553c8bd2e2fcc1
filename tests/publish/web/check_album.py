#!/usr/bin/env python3
"""Checks a web album folder as a browser and a validator see it.

Every page must parse without a single error in html5lib's strict mode, `tidy -errors -q` (when
installed) must report no error, and every src and href must name a file of the album. Prints the
texts a reader sees (titles, headings, captions, alt texts), one JSON object per page, so the
caller can compare them with what it wrote.
"""
import json
import os
import shutil
import subprocess
import sys
from urllib.parse import unquote

import html5lib


def text_of(element):
    """The text a reader sees, line breaks included."""
    parts = [element.text or ""]
    for child in element:
        parts.append("\n" if child.tag == "br" else text_of(child))
        parts.append(child.tail or "")
    return "".join(parts)


def main(folder):
    failures = []
    tidy = shutil.which("tidy")
    pages = sorted(f for f in os.listdir(folder) if f.endswith(".html"))
    out = {}
    for name in pages:
        path = os.path.join(folder, name)
        data = open(path, "rb").read()
        try:
            tree = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(data)
        except Exception as error:  # html5lib raises ParseError with the position
            failures.append(f"{name}: {error}")
            continue
        if tidy:
            run = subprocess.run([tidy, "-errors", "-q", path], capture_output=True, text=True)
            if run.returncode >= 2:
                failures.append(f"{name}: tidy: {run.stderr.strip()}")
        texts = {"title": [], "h1": [], "caption": [], "alt": []}
        for element in tree.iter():
            tag = element.tag
            if tag == "title":
                texts["title"].append("".join(element.itertext()))
            elif tag == "h1":
                texts["h1"].append("".join(element.itertext()))
            elif tag == "div" and element.get("class") == "imgdesc":
                texts["caption"].append(text_of(element).replace("\xa0", " ").strip("\n"))
            if tag == "img" and element.get("alt"):
                texts["alt"].append(element.get("alt"))
            for attribute in ("src", "href"):
                link = element.get(attribute)
                if link is None or link.startswith("javascript:"):
                    continue
                if "\\" in link or link.startswith("/") or ":" in link:
                    failures.append(f"{name}: {attribute} {link!r} is no relative address")
                    continue
                target = os.path.join(folder, unquote(link))
                if not os.path.isfile(target):
                    failures.append(f"{name}: {attribute} {link!r} names no file")
        out[name] = texts
    print(json.dumps(out, ensure_ascii=False))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
