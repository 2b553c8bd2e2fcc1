#!/usr/bin/env bash
# The red-eye fix on 24-megapixel photos: a rectangle over a red wall (refused) and around an eye
# (fixed), processor time and the memory the fix adds, each case in its own process.
#   bash bench/red_eye.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_red_eye -j2 >/dev/null
python3 bench/rounds.py wait
build/bench/bin/bench_red_eye "${1:-5}"
