#!/usr/bin/env bash
# Builds the optimised benchmark of the media tree, runs it and prints its figures over 100,000
# media, with a full rebuild (flat tree, folders, months, counts) against reading Media.hmd of
# 100,000 records from the same generator with the media table's benchmark in interleaved rounds
# (bench/rounds.py; goal: rebuild / read below 0.1). Warm cache: the files are read once before timing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_media_tree bench_media_table -j3 >/dev/null
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
tree, table = "build/bench/bin/bench_media_tree", "build/bench/bin/bench_media_table"
run = rounds.Runner("100,000 media in about 2,400 folders, warm cache, ms")
run.case("full rebuild by folder and month", rounds.GBench(tree, "BM_RebuildByFolderAndDate"),
         [("reading the records (Media.hmd)", rounds.GBench(table, "BM_MediaTableLoad"))])
run.note("goal: rebuild / read below 0.1")
run.print()
t = {name: rounds.GBench(tree, name).measure()[0] * 1e3 for name in ("BM_BuildFlat", "BM_WalkNodes", "BM_SaveTree", "BM_LoadTree")}
print("flat tree: %.2f ms   walk every node: %.2f ms" % (t["BM_BuildFlat"], t["BM_WalkNodes"]))
print("Mediatree.tre: write %.2f ms (flushed), read and check %.2f ms" % (t["BM_SaveTree"], t["BM_LoadTree"]))
PY
