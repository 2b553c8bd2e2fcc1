#!/usr/bin/env python3
"""Makes the README's table of figures from what the bench scripts measured.

Every bench script runs through bench/rounds.py, which keeps each table it prints in
bench/results/<script>.json with the commit measured and the machine's load. This script writes
those tables into README.md between its two marker lines, each script's rows under a line naming
the script, the commit, the date, the rounds and the load, and each row at 1.0 or above followed by
its reason from bench/reasons.txt ("work | peer | reason", one a line). The scripts with a peer that
have no results yet are listed under the table.

    python3 bench/readme_table.py          rewrites the README's table
    python3 bench/readme_table.py --check  answers 1 when the README's table is not what the results
                                           make, or a row at 1.0 or above has no reason
"""

import glob
import json
import os
import re
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
README = os.path.join(ROOT, "README.md")
BEGIN = "<!-- bench table: made by bench/readme_table.py from bench/results, do not edit -->"
END = "<!-- end of the bench table -->"


def _fmt(seconds, unit):
    value = seconds * {"s": 1, "ms": 1e3, "us": 1e6}[unit]
    return f"{value:.3g}" if value < 100 else f"{value:.0f}"


def reasons():
    found = {}
    path = os.path.join(HERE, "reasons.txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    # A peer's name may hold " | " itself (a pipe of two programs): every split is
                    # kept, and the rows' own names pick the one meant.
                    parts = [part.strip() for part in line.split("|")]
                    for end in range(2, len(parts)):
                        found.setdefault((parts[0], " | ".join(parts[1:end])), " | ".join(parts[end:]))
    return found


def scripts_with_peers():
    """The scripts that run the runner themselves or through a Python script of bench/ they name."""
    names = []
    for path in sorted(glob.glob(os.path.join(HERE, "*.sh"))):
        with open(path) as f:
            text = f.read()
        helpers = [os.path.join(ROOT, name) for name in re.findall(r"bench/[\w/]+\.py", text)]
        if "rounds.Runner" in text or any(_runs_runner(h) for h in helpers):
            names.append(os.path.basename(path)[:-3])
    return names


def _runs_runner(path):
    if os.path.basename(path) == "rounds.py" or not os.path.exists(path):
        return False
    with open(path) as f:
        return "rounds.Runner" in f.read()


def _taken_busy(t):
    """Whether a table was taken above the runner's load limit (tables kept before the limit existed
    are judged by the one-minute load they recorded before)."""
    if "taken_busy" in t:
        return t["taken_busy"]
    return float(t["load"][0].split()[0]) >= 2


def table():
    """The table's lines and the rows at 1.0 or above that lack a reason."""
    why = reasons()
    lines, missing = [], []
    measured = set()
    for path in sorted(glob.glob(os.path.join(HERE, "results", "*.json"))):
        with open(path) as f:
            tables = json.load(f)
        for t in tables:
            measured.add(t["script"])
            counts = sorted({r["rounds"] for r in t["rows"]})
            lines.append(f"bash bench/{t['script']}.sh: {t['title']}")
            lines.append(f"  commit {t['commit']}, {t['date']}, {' or '.join(map(str, counts))} rounds")
            lines.append(f"  load {t['load'][0]} before and {t['load'][1]} after, other processes kept {t['busy']} of "
                         f"{t['processors']} processors busy"
                         + (f", {t['disturbed']} round(s) disturbed" if t.get("disturbed") else ""))
            if _taken_busy(t):
                lines.append(f"  TAKEN BUSIER than a load of {t.get('max_load', 2):g}: not a quiet machine's figures, "
                             "to be taken again")
            width = max(len(r["work"]) for r in t["rows"])
            peer_width = max(len(r["peer"]) for r in t["rows"])
            for r in t["rows"]:
                lines.append(f"    {r['work']:{width}}  {_fmt(r['ours'], r['unit']):>7}  {r['peer']:{peer_width}}  "
                             f"{_fmt(r['peer_time'], r['unit']):>7} {r['unit']:>2}  "
                             f"{r['ratio']:.2f} [{r['min']:.2f}-{r['max']:.2f}]")
                if r["ratio"] >= 1.0:
                    reason = why.get((r["work"], r["peer"]))
                    if reason:
                        lines.append(f"      ({reason})")
                    else:
                        lines.append("      (at or above 1.0, no reason given yet)")
                        missing.append(f"{r['work']} | {r['peer']}")
            lines.extend("    " + note for note in t.get("notes", []))
            lines.append("")
    waiting = [s for s in scripts_with_peers() if s not in measured]
    block = [BEGIN, "", *("    " + l if l else l for l in lines)]
    if waiting:
        block += textwrap.wrap("Not yet measured through the runner since the table is made from its results: "
                               + ", ".join(f"`bench/{s}.sh`" for s in waiting) + ".", 100, break_on_hyphens=False)
    block += ["", END]
    return block, missing


def main():
    check = "--check" in sys.argv[1:]
    with open(README) as f:
        text = f.read().split("\n")
    if BEGIN not in text or END not in text:
        sys.exit("README.md has no bench table markers")
    start, end = text.index(BEGIN), text.index(END)
    block, missing = table()
    made = text[:start] + block + text[end + 1:]
    if check:
        stale = made != text
        if stale:
            print("README.md's bench table is not what bench/results make: run python3 bench/readme_table.py")
        for row in missing:
            print(f"at or above 1.0 without a reason in bench/reasons.txt: {row}")
        sys.exit(1 if stale or missing else 0)
    with open(README, "w") as f:
        f.write("\n".join(made))
    for row in missing:
        print(f"at or above 1.0 without a reason in bench/reasons.txt: {row}")


if __name__ == "__main__":
    main()
