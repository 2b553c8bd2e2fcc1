#!/usr/bin/env bash
# The folder scan job on a tree of 110,000 files (1,000 folders in two levels, 110 files each: 100
# pictures, videos and music of mixed extension case, 10 other files), warm cache:
#  - its walk against find -type f, process against process in interleaved rounds (bench/rounds.py,
#    each side's start-up measured apart on an empty folder); both print one path per line;
#  - a sync scan of the tree against a library that holds every one of its 100,000 media (nothing
#    new, nothing missing): the walk and the comparison, seconds, median of 7 runs.
# The tree stays in the temporary folder for later runs unless CLEAN=1.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/scan_tree.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_folder_scan -j3 >/dev/null
tree="${TMPDIR:-/tmp}/tavelor-bench-scan-tree-100k"
make_scan_tree "$tree" 50 110 100
bin=build/bench/bin/bench_folder_scan
echo "files: $(find "$tree" -type f | wc -l), media found by the walk: $("$bin" walk "$tree" | wc -l)"
mkdir -p "$tree.empty"
python3 - "$tree" "$bin" <<'PY'
import statistics, subprocess, sys
sys.path.insert(0, "bench")
import rounds
tree, binary = sys.argv[1], sys.argv[2]
walk, find = [binary, "walk"], ["find"]
run = rounds.Runner("Folder scan walk of 110,000 files, warm cache, ms", rounds=11)
run.case("scan job walk, a process", rounds.Process(walk + [tree], walk + [tree + ".empty"]),
         [("find -type f", rounds.Process(find + [tree, "-type", "f"], find + [tree + ".empty", "-type", "f"]))])
run.print()
times = []
for _ in range(7):
    out = subprocess.run([binary, "sync", tree], capture_output=True, text=True, check=True)
    times.append(float(out.stdout.split()[0]))
print("Sync scan of 100,000 unchanged media: median %.3f s (min %.3f, max %.3f); %s"
      % (statistics.median(times), min(times), max(times), out.stderr.strip()))
with open("/proc/loadavg") as f:
    print("load average:", " ".join(f.read().split()[:3]))
PY
if [ "${CLEAN:-0}" = 1 ]; then rm -rf "$tree" "$tree.empty"; fi
