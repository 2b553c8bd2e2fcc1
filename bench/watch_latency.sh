#!/usr/bin/env bash
# From a file's close in a watched folder to the folder monitor's message, against inotifywait
# reporting the same close (both watch the folder at once; 300 pictures written and closed one by
# one). Goal: ours at most 50 ms later.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_watch_latency -j3 >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
build/bench/bin/bench_watch_latency "$folder" 300
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
