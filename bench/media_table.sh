#!/usr/bin/env bash
# The library's tables over 100,000 records of 20 value columns, warm cache (the files are read once
# before timing): Media.hmd read and written against SQLite reading and writing the same rows (both
# flushed to the disk), in interleaved rounds (bench/rounds.py, loop against loop; the goal for the
# read: ours / SQLite at most 1), then Tag.tab with 2,000 tags, read and written.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_media_table -j3 >/dev/null
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_media_table"
run = rounds.Runner("100,000 records of 20 value columns, ms")
run.case("read", rounds.GBench(bench, "BM_MediaTableLoad"), [("SQLite", rounds.GBench(bench, "BM_SqliteLoad"))])
run.case("write, flushed", rounds.GBench(bench, "BM_MediaTableSave"), [("SQLite", rounds.GBench(bench, "BM_SqliteSave"))])
run.print()
read, write = rounds.GBench(bench, "BM_TagTableLoad").measure()[0], rounds.GBench(bench, "BM_TagTableSave").measure()[0]
print(f"Tag.tab with 2,000 tags: read {read * 1e3:.2f} ms, write {write * 1e3:.2f} ms")
PY
