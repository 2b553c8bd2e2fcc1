#!/usr/bin/env bash
# The library manager over 100,000 media, warm cache (the files are read once before timing): the
# whole load (four files, tree check, backup) against SQLite reading the same rows, in interleaved
# rounds (bench/rounds.py, loop against loop; the goal: ours / SQLite at most 1), then a text search
# and the sort by each of the seven keys (the goal: each under 100 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_media_library -j3 >/dev/null
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_media_library"
run = rounds.Runner("100,000 media, 20 value columns, ms")
run.case("load", rounds.GBench(bench, "BM_LibraryLoad"), [("SQLite rows", rounds.GBench(bench, "BM_SqliteLoad"))])
run.print()
print("search: text in tag names and built-in texts %.1f ms" % (rounds.GBench(bench, "BM_SearchText").measure()[0] * 1e3))
keys = ["name", "date taken", "size", "created", "modified", "field text", "dimensions"]
for k, key in enumerate(keys):
    t = rounds.GBench(bench, f"BM_Sort/{k}").measure()[0] * 1e3
    print("sort by %-10s %6.1f ms%s" % (key, t, "" if t < 100 else "   (goal < 100 ms)"))
PY
