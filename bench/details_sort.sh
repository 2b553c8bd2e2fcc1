#!/usr/bin/env bash
# Sorting 100,000 photo-like media by a column of the details list (name, size, date taken,
# dimensions, a field's text): the library's sort and the list taking the sorted ids, loop timed
# in-process, against GNU sort (one thread, C locale, stable) over the same keys written one line
# per media, whole processes with their start-up on a one-line input taken out; interleaved rounds
# (bench/rounds.py). Goal: ours / GNU sort below 1 for every column.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_details_sort -j2 >/dev/null
bin=build/bench/bin/bench_details_sort
keys=$(mktemp -d)
library="${TMPDIR:-/tmp}/tavelor-$(id -u)/bench-details-sort-${TAVELOR_BENCH_SEED:-20240613}"
trap 'rm -rf "$keys" "$library"' EXIT
"$bin" --keys "$keys"
printf 'x\t0\n' > "$keys/token.txt"
python3 - "$bin" "$keys" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
binary, keys = sys.argv[1], sys.argv[2]
tab = "-t\t"
columns = [("name", ["-f", "-k1,1"]), ("size", ["-k1,1n"]), ("date_taken", ["-k1,1n"]),
           ("dimensions", ["-k1,1n", "-k2,2n"]), ("field_text", ["-k1,1n", "-k2,2f"])]
run = rounds.Runner("Sorting 100,000 media by a details list column, ms")
env = {"LC_ALL": "C"}
for k, (name, options) in enumerate(columns):
    sort = ["sort", "--parallel=1", "-s", tab] + options + ["-o", "/dev/null"]
    run.case(name, rounds.GBench(binary, f"BM_DetailsSort/{k}"),
             [("GNU sort", rounds.Process(sort + [f"{keys}/{name}.txt"], sort + [f"{keys}/token.txt"], env=env))])
run.print()
PY
