#!/usr/bin/env bash
# The slideshow's transitions at 25 frames a second: eight 12-megapixel photos (bench/jpeg_photos.sh's,
# fixed seeds), each 4 s on screen with a 1 s transition into the next (every kind in turn), played
# by the show's player into a 1920 x 1080 window with SDL's dummy sound pacing the frames, as a show
# plays. The player's frame-interval record is read at the end (bench_transition_fps). Goal: no frame
# dropped. The machine's load is printed with the figures: rerun on a quiet machine for the record.
#   bash bench/transition_fps.sh [ROUNDS, 3]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
source bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_transition_fps -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(make_photos "$work" 8)
echo "files: ${#files[@]} photos of 4000 x 3000; 1920 x 1080, 25 frames a second"
# The times only on a quiet machine (the runner's load rule).
python3 bench/rounds.py wait
for r in $(seq 1 "$rounds"); do
  echo "round $r, load $(cut -d' ' -f1-3 /proc/loadavg):"
  SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen build/bench/bin/bench_transition_fps 1920 1080 4 "${files[@]}" |
    sed 's/^/  /'
done
