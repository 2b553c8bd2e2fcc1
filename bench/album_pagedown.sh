#!/usr/bin/env bash
# Page Down through 1,000 photos: the art album mode's view against the thumbnail grid on the same
# library and pictures, loop against loop in interleaved rounds (bench/rounds.py), each side a
# Google Benchmark of bench_album_pagedown in a process of its own (Qt's offscreen platform, windows
# of 1280 x 800): from the top, Page Down with a repaint after each press until the last page. The
# album pages are the seed's first template with its edges; the grid is the first thumbnail layout.
# The pictures (320 x 240, photo-like, fixed seeds) come from the browser host as from the loader's
# cache. Goal: the album within 1.5 x the grid.
#   bash bench/album_pagedown.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
# The build's messages are shown only when it fails (ninja prints its errors on standard output).
build_log=$(mktemp)
if ! cmake --build --preset bench --target bench_album_pagedown -j2 >"$build_log" 2>&1; then
  cat "$build_log"
  exit 1
fi
rm -f "$build_log"
# One timed pass a process (after its untimed one) and three rounds keep the run within five minutes.
export QT_QPA_PLATFORM=offscreen BENCH_ROUNDS="${BENCH_ROUNDS:-3}" BENCH_MIN_TIME="${BENCH_MIN_TIME:-0.01}"

python3 - ./build/bench/bin/bench_album_pagedown <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = sys.argv[1]
run = rounds.Runner("Page Down through 1,000 photos, 1280 x 800, ms")
run.case("to the end", rounds.GBench(bench, "BM_AlbumPageDown"), [("thumbnail grid", rounds.GBench(bench, "BM_GridPageDown"))])
run.print()
PY
