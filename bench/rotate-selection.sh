#!/bin/bash
# Rotating 100 selected 12-megapixel JPEGs: one process turning them one after another as the
# selection's Rotate does (bench_slide_rotate with every file: turned in place, Orientation set
# upright, the thumbnail read back) against `jpegtran -rotate 90 -perfect -copy all` run on each
# file, and against `exiftran -9 -i` (in place, with the EXIF thumbnail and orientation, as ours)
# run once on all the files, as it takes them, process against process in interleaved rounds (bench/rounds.py); start-up on an 8 x 8 JPEG
# measured apart and taken out; then the same on 20 noisy 4:2:0 camera-sized photos, whose
# entropy-coded data is most of the work. Goal: within 1.2x.
#   bash bench/rotate-selection.sh [build folder, build/bench] [files, 100]    BENCH_ROUNDS=3 by default
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
count=${2:-100}
program="$build/bin/bench_slide_rotate"
if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target bench_slide_rotate -j2 >/dev/null
fi
[ -x "$program" ] || { echo "no $program: build the bench_slide_rotate target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ours" "$work/peer" "$work/out" "$work/exiftran"
for seed in 1 2 3 4; do
  convert -seed "$seed" -size 4000x3000 plasma: -blur 0x2 -quality 90 "$work/seed$seed.jpg"
done
for i in $(seq "$count"); do
  cp "$work/seed$(( i % 4 + 1 )).jpg" "$work/ours/p$i.jpg"
  cp "$work/seed$(( i % 4 + 1 )).jpg" "$work/peer/p$i.jpg"
  cp "$work/seed$(( i % 4 + 1 )).jpg" "$work/exiftran/p$i.jpg"
done
# Twenty noisy camera-like photos as well: 4032 x 3024, 4:2:0, grain that makes the entropy-coded data
# several times the smooth photos' (whole 16 x 16 blocks both ways, so -perfect turns them).
mkdir -p "$work/noisy/ours" "$work/noisy/peer" "$work/noisy/out" "$work/noisy/exiftran"
for i in $(seq 20); do
  convert -seed "$i" -size 4032x3024 plasma: -blur 0x2 -attenuate 0.5 +noise Gaussian \
    -sampling-factor 2x2 -quality 92 "$work/noisy/ours/n$i.jpg"
  cp "$work/noisy/ours/n$i.jpg" "$work/noisy/peer/n$i.jpg"
  cp "$work/noisy/ours/n$i.jpg" "$work/noisy/exiftran/n$i.jpg"
done
convert -size 8x8 xc:gray -quality 90 "$work/token.jpg"
cp "$work/token.jpg" "$work/token-ours.jpg"
cp "$work/token.jpg" "$work/token-exiftran.jpg"
BENCH_ROUNDS=${BENCH_ROUNDS:-3} python3 - "$program" "$work" "$count" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
program, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = [f"p{i}.jpg" for i in range(1, count + 1)]
loop = ('for f in "$@"; do jpegtran -rotate 90 -perfect -copy all -outfile "$0/out/$f" "$0/peer/$f" || exit 1; done')
# exiftran turns in place, each round a quarter further, as ours does, and like ours takes every
# file in one process.
def exiftran(folder, names):
    return ["exiftran", "-9", "-i"] + [f"{folder}/exiftran/{f}" for f in names]
exif_token = ["exiftran", "-9", "-i", f"{work}/token-exiftran.jpg"]
run = rounds.Runner(f"Rotating {count} selected 12-megapixel JPEGs, whole process", unit="s")
run.case(f"{count} quarter turns",
         rounds.Process([program] + [f"{work}/ours/{f}" for f in files], [program, f"{work}/token-ours.jpg"]),
         [("jpegtran -perfect each", rounds.Process(["sh", "-c", loop, work] + files,
                                                   ["sh", "-c", 'jpegtran -rotate 90 -perfect -outfile "$0/out/t.jpg" "$0/token.jpg"', work])),
          ("exiftran -9 -i, one process", rounds.Process(exiftran(work, files), exif_token))])
noisy = f"{work}/noisy"
grains = [f"n{i}.jpg" for i in range(1, 21)]
run.case("20 noisy 4:2:0 quarter turns",
         rounds.Process([program] + [f"{noisy}/ours/{f}" for f in grains], [program, f"{work}/token-ours.jpg"]),
         [("jpegtran -perfect each", rounds.Process(["sh", "-c", loop, noisy] + grains,
                                                   ["sh", "-c", 'jpegtran -rotate 90 -perfect -outfile "$0/out/t.jpg" "$0/token.jpg"', work])),
          ("exiftran -9 -i, one process", rounds.Process(exiftran(noisy, grains), exif_token))])
run.print()
PY
