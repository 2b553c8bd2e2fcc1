#!/usr/bin/env python3
"""Every libFuzzer program tests/fuzz/CMakeLists.txt defines is one run.sh runs, and no more:
a target the runner does not know is never fuzzed."""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
cmake = (root / "tests/fuzz/CMakeLists.txt").read_text()
defined = set()
for m in re.finditer(r"foreach\(name ([^)]*)\)\s*tavelor_fuzz_program\(\$\{name\}", cmake):
    defined.update(m.group(1).split())
defined.update(re.findall(r"tavelor_fuzz_program\(([A-Z][A-Za-z0-9]*)\b", cmake))
runner = (root / "tests/fuzz/run.sh").read_text()
block = re.search(r"targets=\((.*?)\n\)", runner, re.S).group(1)
listed = set(re.findall(r'^\s*"([A-Za-z0-9]+) ', block, re.M))
faults = [f"run.sh does not run fuzz_{n}" for n in sorted(defined - listed)]
faults += [f"run.sh names {n}, which CMake does not build" for n in sorted(listed - defined)]
print("\n".join(faults) or f"{len(defined)} fuzz programs, all run")
sys.exit(1 if faults else 0)
