#!/bin/bash
# The slideshow's quarter turn of a 12-megapixel JPEG (bench_slide_rotate: turned in place, Orientation
# set upright, the thumbnail read back) against `jpegtran -rotate 90 -perfect -copy all` and
# `exiftran -9 -i` (in place, EXIF thumbnail and orientation kept in step, as ours), process
# against process in interleaved rounds (bench/rounds.py); each side's start-up on an 8 x 8 JPEG is
# measured apart and taken out. Goal: within 1.2x.
#   bash bench/slide-rotate.sh [build folder, build/bench]      BENCH_ROUNDS=7 by default
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
program="$build/bin/bench_slide_rotate"
if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target bench_slide_rotate -j2 >/dev/null
fi
[ -x "$program" ] || { echo "no $program: build the bench_slide_rotate target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Quality 90 keeps ImageMagick's 1x1 sampling: 4000 x 3000 is whole blocks both ways.
convert -seed 3 -size 4000x3000 plasma: -blur 0x2 -quality 90 "$work/photo.jpg"
convert -size 8x8 xc:gray -quality 90 "$work/token.jpg"
cp "$work/token.jpg" "$work/token-ours.jpg"
cp "$work/photo.jpg" "$work/exiftran.jpg"
cp "$work/token.jpg" "$work/token-exiftran.jpg"
python3 - "$program" "$work" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
program, work = sys.argv[1], sys.argv[2]
run = rounds.Runner("A slide's quarter turn, 12 megapixels, whole process")
# Ours turns its file in place, each round a quarter further: the same work every time.
run.case("quarter turn", rounds.Process([program, f"{work}/photo.jpg"], [program, f"{work}/token-ours.jpg"]),
         [("jpegtran -perfect", rounds.Process(
             ["jpegtran", "-rotate", "90", "-perfect", "-copy", "all", "-outfile", f"{work}/peer.jpg", f"{work}/photo.jpg"],
             ["jpegtran", "-rotate", "90", "-perfect", "-copy", "all", "-outfile", f"{work}/peer-token.jpg",
              f"{work}/token.jpg"])),
          ("exiftran -9 -i", rounds.Process(["exiftran", "-9", "-i", f"{work}/exiftran.jpg"],
                                            ["exiftran", "-9", "-i", f"{work}/token-exiftran.jpg"]))])
run.print()
PY
