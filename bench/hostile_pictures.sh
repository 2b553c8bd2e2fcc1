#!/usr/bin/env bash
# Small hostile picture files (the codec tests' table), each loaded at full size in a child process
# of the optimised build: what the reader answered, its processor time (best of the rounds) and
# its peak memory (growth of the resident set).
#   bench/hostile_pictures.sh [rounds, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_hostile_pictures -j4 >/dev/null
# The times only on a quiet machine (the runner's load rule).
python3 bench/rounds.py wait
./build/bench/bin/bench_hostile_pictures "${1:-5}"
