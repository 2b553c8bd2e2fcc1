#!/usr/bin/env bash
# Full-size decoding of 12-megapixel JPEG photos into 24-bit pictures, one thread, on the same fixed
# photos, ours and the peers in interleaved rounds (bench/rounds.py):
#  - loop against loop: ours (a file loaded at its size as a 24-bit picture) against the library's
#    own decode loop with djpeg's settings into a picture-sized 24-bit buffer, the file read as ours
#    reads it (100 KB at a time), each file after the other in one process;
#  - process against process (one process a file, each side's start-up measured apart on a 160 x 120
#    JPEG and taken out): ours against djpeg -ppm into /dev/null (which never holds the whole
#    picture: it writes each row as it comes) and djpeg -bmp into /dev/null (which holds it, as we
#    do, to write it bottom-up).
# Above 1 we are slower.
#   bench/jpeg_full_size.sh [files, default 4]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-4}"
. bench/jpeg_photos.sh
prepare_photos "$count"
/usr/bin/convert -size 160x120 gradient: -quality 90 "$work/tiny.jpg"

python3 - ./build/bench/bin/bench_jpeg_decode "$work/tiny.jpg" "${files[@]}" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench, tiny, files = sys.argv[1], sys.argv[2], sys.argv[3:]
def each(command, names):
    command = f"for f in {' '.join(names)}; do {command}; done"
    return rounds.Process(["sh", "-c", command],
                          ["sh", "-c", command.replace(" ".join(names), " ".join([tiny] * len(names)))])
run = rounds.Runner(f"Full-size decoding of {len(files)} photos of 4000 x 3000 to 24 bits, one thread, ms")
run.case("loop", rounds.Loop([bench, "full", "1"] + files),
         [("library, djpeg's decode", rounds.Loop([bench, "full-library", "1"] + files))])
run.case("process a file", each(f"{bench} full 1 $f", files),
         [("djpeg -ppm", each("djpeg -ppm -outfile /dev/null $f", files)),
          ("djpeg -bmp", each("djpeg -bmp -outfile /dev/null $f", files))])
run.note("goal: loop ours / library at most 1.2")
run.print()
PY
