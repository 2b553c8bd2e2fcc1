#!/usr/bin/env bash
# The folder walk against find, process against process in interleaved rounds (bench/rounds.py,
# each side's start-up measured apart on an empty folder), on a tree of 50,000 files (500 folders in
# two levels, 100 files each: 90 pictures and videos of mixed extension case, 10 other files), warm
# cache. Both print one path per line; find lists every regular file, the walk the media files.
# The tree stays in the temporary folder for later runs unless CLEAN=1.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/scan_tree.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_scan_folder -j3 >/dev/null
tree="${TMPDIR:-/tmp}/tavelor-bench-scan-tree"
make_scan_tree "$tree" 25 100 90
echo "files: $(find "$tree" -type f | wc -l), media found: $(./build/bench/bin/bench_scan_folder "$tree" | wc -l)"
mkdir -p "$tree.empty"
python3 - "$tree" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
tree = sys.argv[1]
walk, find = ["build/bench/bin/bench_scan_folder"], ["find"]
run = rounds.Runner("Folder walk of 50,000 files, warm cache, ms", rounds=11)
run.case("walk, a process", rounds.Process(walk + [tree], walk + [tree + ".empty"]),
         [("find -type f", rounds.Process(find + [tree, "-type", "f"], find + [tree + ".empty", "-type", "f"]))])
run.print()
PY
if [ "${CLEAN:-0}" = 1 ]; then rm -rf "$tree" "$tree.empty"; fi
