#!/usr/bin/env bash
# Builds the optimised benchmark of the thumbnail store and runs the store against a flat file in
# interleaved rounds (bench/rounds.py; 1 means as fast as one flat file, the goal is at most 2). Warm cache: the
# benchmark reads every file once before timing. The 4 GB of test files stay in the temporary
# folder for later runs unless CLEAN=1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_thumbnail_store -j3 >/dev/null
TAVELOR_BENCH_CLEAN="${CLEAN:-0}" python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_thumbnail_store"
run = rounds.Runner("10,000 thumbnails in random order, warm cache, ms")
run.case("store of 100,000", rounds.GBench(bench, "BM_StoreRandomReads"),
         [("flat file (the limit)", rounds.GBench(bench, "BM_FlatFileRandomReads"))])
run.note("goal: store / flat file at most 2")
run.print()
PY
