#!/usr/bin/env bash
# Import throughput of 12-megapixel JPEG photos (make_photo_cache: fractal colour fields with
# sensor noise and an EXIF date, fixed seeds, made once into the cache folder) on one thread, the
# import and its limit in interleaved rounds (bench/rounds.py), page cache warm:
#  - loop against loop: the library's import (bench_import: a batch every 100 files, thumbnails,
#    EXIF date, folder tags, records, tree placement, saves), without and with face search and
#    scene classification, against the JPEG library decoding the same files at 1/8 the way
#    djpeg -scale 1/8 does (bench_jpeg_decode thumbnail-library, rows into a row buffer), the files
#    read as the import reads them (100 KB at a time), each in one process timing its own loop;
#  - process against process: the import as one process against djpeg -scale 1/8 -ppm into
#    /dev/null run once a file, as a shell loop runs it, each side's start-up measured apart on a
#    640 x 480 JPEG (the import takes none smaller) and taken out.
# Below 1 the import takes less time than the limit: 1 would be as fast as decoding alone.
#   bench/import_throughput.sh [files, default 200] [rounds of the recognition row, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-200}"
recognition_rounds="${2:-3}"
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_import bench_jpeg_decode -j3 >/dev/null
cached_import_photos "$count"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/convert -size 640x480 gradient: -quality 90 "$work/tiny.jpg"

python3 - "$work/tiny.jpg" "$recognition_rounds" "${files[@]}" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
tiny, recognition_rounds, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
bin = "build/bench/bin/"
limit = rounds.Loop([bin + "bench_jpeg_decode", "thumbnail-library", "1"] + files)
run = rounds.Runner(f"Import of {len(files)} photos of 4000 x 3000, one thread, s", unit="s")
run.case("import, no recognition", rounds.Loop([bin + "bench_import", "plain", "1"] + files),
         [("limit: library decode at 1/8", limit)])
run.case("import, faces and scenes", rounds.Loop([bin + "bench_import", "recognition", "1"] + files),
         [("limit: library decode at 1/8", limit)], rounds=recognition_rounds)
djpeg = "for f in {}; do djpeg -scale 1/8 -ppm -outfile /dev/null $f; done"
run.case("import as a process", rounds.Process([bin + "bench_import", "plain", "1"] + files,
                                               [bin + "bench_import", "plain", "1", tiny]),
         [("djpeg -scale 1/8, a process a file",
           rounds.Process(["sh", "-c", djpeg.format(" ".join(files))],
                          ["sh", "-c", djpeg.format(" ".join([tiny] * len(files)))]))])
run.print()
PY
