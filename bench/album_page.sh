#!/usr/bin/env bash
# An art album page of nine pictures with edges composed at 1920 x 1080, process against process in
# interleaved rounds (bench/rounds.py): ours composes it as the album view does (the background
# scaled to the page, each picture fitted into its slot of a 3 x 3 grid with the first edge
# template's colour picture and mask, the edge scaled once) and writes it as a PPM; the peer is
# libvips scaling the same pictures and composing them and the edge's colour picture through the
# same masks in one composite (mode over), written the same way, one thread (VIPS_CONCURRENCY=1).
# The pictures are decoded ones, 1024 x 768 PPM files (photo-like, fixed seeds), as a display cache
# holds them. Each side's start-up (the program started and left at once, libvips initialised) is
# measured apart and taken out: a token page would still compose 1920 x 1080 pixels. Both sides'
# heaps are faulted in huge pages (ours through CHugePageHeap, libvips's through glibc's
# glibc.malloc.hugetlb), so that neither figure is the system's page faults.
#   bash bench/album_page.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
# The build's messages are shown only when it fails (ninja prints its errors on standard output).
build_log=$(mktemp)
if ! cmake --build --preset bench --target bench_album_page bench_album_page_vips -j2 >"$build_log" 2>&1; then
  cat "$build_log"
  exit 1
fi
rm -f "$build_log"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 9); do
  /usr/bin/convert -seed "$i" -size 256x192 plasma:fractal -resize 1024x768! -attenuate 0.4 +noise Gaussian \
    -depth 8 "$work/picture$i.ppm"
done
data=build/bench/bin/Data
cp "$data/Template/Paper.jp" "$work/paper.jpg"
export VIPS_CONCURRENCY=1

python3 - build/bench/bin "$work" "$data/EdgeTemplate0" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bin, work, edges = sys.argv[1:4]

def side(program, out):
    return [os.path.join(bin, program), os.path.join(work, out), os.path.join(work, "paper.jpg"),
            os.path.join(edges, "001_color.jp"), os.path.join(edges, "001_mask.jp")] + \
           [os.path.join(work, f"picture{i}.ppm") for i in range(1, 10)]

def start(program):
    return [os.path.join(bin, program), "--start"]

hugetlb = {"GLIBC_TUNABLES": "glibc.malloc.hugetlb=1"}

run = rounds.Runner("An album page of 9 pictures of 1024 x 768 with edges at 1920 x 1080, written as PPM, ms")
run.case("process", rounds.Process(side("bench_album_page", "ours.ppm"), start("bench_album_page")),
         [("libvips composite", rounds.Process(side("bench_album_page_vips", "vips.ppm"), start("bench_album_page_vips"),
                                                env=hugetlb))])
run.print()
PY
