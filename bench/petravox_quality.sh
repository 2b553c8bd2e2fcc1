#!/usr/bin/env bash
# Quality of the five scene models on the held-out pictures of Data/petravox/pictures.tsv and, with
# the folder of the fetched pictures as argument, of Data/petravox/fetched.tsv (per model: the share
# of pictures of its scene it accepts, the share of other pictures it wrongly accepts), the same
# with every Debian picture held out in turn (a few minutes), then the time to prepare and score
# one 3000 x 2000 picture against all five.
#   bench/petravox_quality.sh [FETCHED_PICTURES_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench > /dev/null
cmake --build --preset bench --target petravox_train bench_petravox petravox_models
bin=build/bench/bin
if [ $# -ge 1 ]; then
  "$bin/petravox_train" check Data/petravox/pictures.tsv "$bin/Data/DAT" --fetched "$1" Data/petravox/fetched.tsv
else
  "$bin/petravox_train" check Data/petravox/pictures.tsv "$bin/Data/DAT"
fi
echo
crossval=$(mktemp -d)
trap 'rm -rf "$crossval"' EXIT
"$bin/petravox_train" crossval Data/petravox/pictures.tsv "$crossval"
echo
# The time, only on a quiet machine (the runner's load rule).
python3 bench/rounds.py wait
"$bin/bench_petravox" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
