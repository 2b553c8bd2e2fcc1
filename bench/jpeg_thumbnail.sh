#!/usr/bin/env bash
# Thumbnails (160 x 120) of 12-megapixel JPEG photos, one thread, on the same fixed photos, ours and
# the peers in interleaved rounds (bench/rounds.py):
#  - loop against loop: ours (a file loaded at 160 x 120: the library decodes at 1/8, we area-scale
#    to the final size) against the library's own 1/8 decode as djpeg -scale 1/8 does it, the file
#    read as ours reads it (100 KB at a time), each file after the other in one process;
#  - process against process (one process a file as a user runs them, each side's start-up measured
#    apart on a 160 x 120 JPEG and taken out): ours, djpeg -scale 1/8 -ppm into /dev/null (no scaling
#    to the final size), and vipsthumbnail --size 160x120 (which also encodes its thumbnail).
#   bench/jpeg_thumbnail.sh [files, default 6]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-6}"
. bench/jpeg_photos.sh
prepare_photos "$count"
/usr/bin/convert -size 160x120 gradient: -quality 90 "$work/tiny.jpg"
mkdir -p "$work/vips"

python3 - ./build/bench/bin/bench_jpeg_decode "$work" "${files[@]}" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bench, work, files = sys.argv[1], sys.argv[2], sys.argv[3:]
tiny = " ".join([os.path.join(work, "tiny.jpg")] * len(files))
def each(command, names):
    return ["sh", "-c", f"for f in {names}; do {command}; done"]
ours_cmd = f"{bench} thumbnail 1 $f"
djpeg_cmd = "djpeg -scale 1/8 -ppm -outfile /dev/null $f"
vips_cmd = f"vipsthumbnail --size 160x120 -o {work}/vips/%s.jpg $f"
listed = " ".join(files)
run = rounds.Runner(f"Thumbnails of {len(files)} photos of 4000 x 3000 at 160 x 120, one thread, ms")
run.case("loop: 1/8 decode", rounds.Loop([bench, "thumbnail", "1"] + files),
         [("library at 1/8 (djpeg's decode)", rounds.Loop([bench, "thumbnail-library", "1"] + files))])
os.environ["VIPS_CONCURRENCY"] = "1"
run.case("process a file", rounds.Process(each(ours_cmd, listed), each(ours_cmd, tiny)),
         [("djpeg -scale 1/8", rounds.Process(each(djpeg_cmd, listed), each(djpeg_cmd, tiny))),
          ("vipsthumbnail", rounds.Process(each(vips_cmd, listed), each(vips_cmd, tiny)))])
run.print()
PY
