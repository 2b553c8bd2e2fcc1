#!/usr/bin/env bash
# A web album of 12-megapixel photos (default 60), process against process in interleaved rounds
# (bench/rounds.py): ours makes the album as Make does (each photo decoded once into its 600 x 480
# picture and its 200 x 150 thumbnail, JPEG quality 75, and the pages written), the peer is
# vipsthumbnail making the same pictures and thumbnails from the photos, quality 75, in two runs
# over all the photos (one per size). Each side's start-up is measured apart on one small picture
# and taken out. The photos are the import benchmarks' cached ones (fixed seeds). Three rounds by
# default (BENCH_ROUNDS) to stay within five minutes.
#   bench/web_album.sh [photos, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-60}"
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_web_album webart -j2 >/dev/null
cached_import_photos "$count"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The common buttons the album copies, drawn as the build draws them.
mkdir -p "$work/WebTemplate/style_thumb/Common"
cp Data/WebTemplate/StyleThumb.js "$work/WebTemplate/style_thumb/Common/"
QT_QPA_PLATFORM=offscreen ./build/bench/bin/webart "$work/WebTemplate" Data/WebTemplate/Theme.cfg
/usr/bin/convert -size 160x120 gradient: -quality 90 "$work/tiny.jpg"
export BENCH_ROUNDS="${BENCH_ROUNDS:-3}"

python3 - ./build/bench/bin/bench_web_album "$work" "${files[@]}" <<'PY'
import os, shutil, sys
sys.path.insert(0, "bench")
import rounds
bench, work, files = sys.argv[1], sys.argv[2], sys.argv[3:]
template = os.path.join(work, "WebTemplate")
tiny = os.path.join(work, "tiny.jpg")
listed = " ".join(files)

def ours(names, out):
    # A fresh output folder each time, as a first make writes it.
    return ["sh", "-c", f"rm -rf {out} && mkdir -p {out} && {bench} {out} {template} {names}"]

def vips(names, out):
    return ["sh", "-c", f"rm -rf {out} && mkdir -p {out}/Images {out}/thumbnails && "
            f"vipsthumbnail --size 600x480 -o {out}/Images/%s.jpg[Q=75] {names} && "
            f"vipsthumbnail --size 200x150 -o {out}/thumbnails/%s.jpg[Q=75] {names}"]

run = rounds.Runner(f"A web album of {len(files)} photos of 4000 x 3000: pictures 600 x 480, thumbnails 200 x 150, quality 75, s", unit="s")
run.case("process", rounds.Process(ours(listed, f"{work}/ours"), ours(tiny, f"{work}/ours-tiny")),
         [("vipsthumbnail (two sizes)", rounds.Process(vips(listed, f"{work}/vips"), vips(tiny, f"{work}/vips-tiny")))])
run.print()
PY
