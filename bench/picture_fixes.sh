#!/usr/bin/env bash
# The fix tools on a 12-megapixel photo (4000 x 3000, 32-bit in memory), one thread each, loop
# against loop with libvips' C API in interleaved rounds (bench/rounds.py): brightness and contrast,
# grey, negative, sepia, crop and resize (goal: within 1.5x); and the oil paint preview, whose goal
# is under 1 s. Then process against process: each tool loading the photo, applying itself and
# writing JPEG at quality 90, against the `vips` and `convert` programs doing the same, one thread
# each.
#   bash bench/picture_fixes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_picture_fixes -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 7 -size 4000x3000 plasma: -blur 0x2 -quality 90 "$work/photo.jpg"
export PICTURE_FIXES_PHOTO="$work/photo.jpg" VIPS_CONCURRENCY=1 QT_QPA_PLATFORM=offscreen
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_picture_fixes"
run = rounds.Runner("Fix tools on a 4000 x 3000 photo, one thread, ms")
for work, ours, peer in (
        ("brightness and contrast", "OurEffect/brightness_contrast", "Vips/brightness_contrast"),
        ("grey", "OurEffect/grey", "Vips/grey"),
        ("negative", "OurEffect/negative", "Vips/negative"),
        ("sepia", "OurEffect/sepia", "VipsSepia"),
        ("crop to the middle", "OurCrop", "Vips/crop"),
        ("resize to half", "OurResize", "Vips/resize")):
    run.case(work, rounds.GBench(bench, ours), [("libvips", rounds.GBench(bench, peer))])
run.print()
PY
MAGICK_THREAD_LIMIT=1 python3 - "$work" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
work = sys.argv[1]
photo, out = os.path.join(work, "photo.jpg"), os.path.join(work, "out.jpg")
ours = os.path.abspath("build/bench/bin/bench_picture_fixes")
q = out + "[Q=90]"
with open(os.path.join(work, "sepia.mat"), "w") as f:
    f.write("3 3\n0.393 0.769 0.189\n0.349 0.686 0.168\n0.272 0.534 0.131\n")
run = rounds.Runner("Fix tools, load + apply + save at quality 90, 4000 x 3000, one thread, process against process")
for tool, vips, magick in (
        ("brightness_contrast", ["linear", photo, q, "1.2", "20", "--uchar"], ["-brightness-contrast", "8x20"]),
        ("grey", ["colourspace", photo, q, "b-w"], ["-colorspace", "Gray"]),
        ("negative", ["invert", photo, q], ["-negate"]),
        ("sepia", ["recomb", photo, q, os.path.join(work, "sepia.mat")], ["-sepia-tone", "80%"]),
        ("crop", ["crop", photo, q, "1000", "750", "2000", "1500"], ["-crop", "2000x1500+1000+750"]),
        ("resize", ["resize", photo, q, "0.5"], ["-resize", "50%"])):
    run.case(tool, rounds.Process([ours, "--file", tool, photo, out]),
             [("vips", rounds.Process(["vips"] + vips)),
              ("convert", rounds.Process(["convert", photo] + magick + ["-quality", "90", out]))])
run.print()
PY
./build/bench/bin/bench_picture_fixes --benchmark_filter='^OurEffect/oil_paint$' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'oil_paint_(median|mean)' || true
echo "goal for the oil paint preview: under 1000 ms"
