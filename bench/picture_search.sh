#!/usr/bin/env bash
# The search by picture over 100,000 media against a plain flat-array scan of the same histograms
# (bench/PictureSearchBench.cpp), in interleaved rounds (bench/rounds.py, loop against loop; the
# goal: at most 1.0): back to back, one search after other work has filled the processor's caches,
# and the first search on a store just opened (which loads the histograms) against the flat scan
# that first reads its array from a file. Then, once each, the search that reads every record from
# the store and the one that decodes every thumbnail. Warm cache: the benchmark reads the store once
# before timing. The 2 GB store stays in the temporary folder for later runs unless CLEAN=1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_picture_search -j3 >/dev/null
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_picture_search"
run = rounds.Runner("Search by picture over 100,000 media, ms")
run.case("picture search, back to back", rounds.GBench(bench, "BM_PictureSearch"),
         [("flat scan of the histograms", rounds.GBench(bench, "BM_FlatScan"))])
run.case("picture search, one between other work", rounds.GBench(bench, "BM_PictureSearchBetweenWork"),
         [("flat scan, one between other work", rounds.GBench(bench, "BM_FlatScanBetweenWork"))])
run.case("first picture search, store just opened", rounds.GBench(bench, "BM_FirstPictureSearch"),
         [("flat scan read from its file", rounds.GBench(bench, "BM_FlatScanFromFile"))])
# The two slow ways once each, in one process (the store is read into the cache once).
import json, subprocess, tempfile
with tempfile.NamedTemporaryFile(suffix=".json") as out:
    subprocess.run([bench, "--benchmark_filter=BM_SearchReadingEveryRecord|BM_SearchDecodingThumbnails",
                    "--benchmark_out=" + out.name, "--benchmark_out_format=json"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ms = {b["name"]: b["real_time"] for b in json.load(open(out.name))["benchmarks"]}
for name, bm in (("reading every record from the store", "BM_SearchReadingEveryRecord"),
                 ("decoding every thumbnail", "BM_SearchDecodingThumbnails")):
    run.note("search %s instead: %.1f ms" % (name, ms[bm]))
run.print()
PY
# Each round is a process of its own, so the store is removed only after the last.
if [ "${CLEAN:-0}" = 1 ]; then rm -rf "${TMPDIR:-/tmp}/tavelor-$(id -u)"/bench-picture-search-*; fi
