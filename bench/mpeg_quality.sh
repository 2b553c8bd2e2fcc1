#!/usr/bin/env bash
# MPEG video quality against `ffmpeg -threads 1` at the same kind and size, on a tuning set and a
# held-out set of inputs (bench/mpeg_quality.py says which and how). Not a speed figure, so it does
# not go through rounds.py: its last output on the whole of both sets is kept in bench/mpeg_quality.txt.
# Usage: bench/mpeg_quality.sh [work folder] [tune|held|all] [kinds, e.g. 0,1,4] [inputs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages.txt" "$root/bench/packages.txt"
work="${1:-$(mktemp -d)}"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target mpegencode -j3 >/dev/null
python3 "$root/bench/mpeg_quality.py" "$root/build/bench/bin/mpegencode" "$work" "${@:2}"
