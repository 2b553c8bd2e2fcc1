#!/usr/bin/env bash
# Builds the optimised benchmark of the search by picture, runs it and prints the time of one search
# over 100,000 media (goal: under 20 ms), of the first search on a store just opened (which loads
# the histograms), of the search that read every record from the store, and of one that decodes
# every thumbnail. Warm cache: the benchmark reads the store once before timing. The 2 GB store
# stays in the temporary folder for later runs unless CLEAN=1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_picture_search -j2 >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
TAVELOR_BENCH_CLEAN="${CLEAN:-0}" ./build/bench/bin/bench_picture_search --benchmark_repetitions=5 \
  --benchmark_display_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
best = {}
for r in runs:
    if r.get("run_type") != "iteration":
        continue
    best[r["run_name"]] = min(best.get(r["run_name"], float("inf")), r["real_time"])
search = best["BM_PictureSearch"]
first = best["BM_FirstPictureSearch"]
records = best["BM_SearchReadingEveryRecord"]
decoding = best["BM_SearchDecodingThumbnails"]
print("\nOne search over 100,000 media (best of the repetitions, warm cache)")
print("histograms held in memory: %.2f ms (goal under 20 ms)" % search)
print("first search on a store just opened, loading them: %.1f ms" % first)
print("reading every record from the store instead: %.1f ms (%.0fx slower)" % (records, records / search))
print("decoding every thumbnail instead: %.1f ms (%.0fx slower)" % (decoding, decoding / search))
with open("/proc/loadavg") as f:
    print("load average:", " ".join(f.read().split()[:3]))
PY
