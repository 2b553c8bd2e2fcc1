#!/usr/bin/env bash
# A 60 s slideshow of twelve 12-megapixel photos (bench/jpeg_photos.sh's, fixed seeds), each 5 s on
# screen with a 1 s dissolve into the next, rendered at 720 x 576, 25 frames a second, into memory:
# the sequence (bench_sequence_render) against ffmpeg's xfade chain making the same 1500 frames
# (each photo decoded and scaled once, held by the loop filter; one thread; -f null), process against
# process through bench/rounds.py, start-up timed apart on a one-frame run of a tiny picture.
# Goal: within 1.5 x.
#   bench/sequence_render.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_sequence_render -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(make_photos "$work" 12)
/usr/bin/convert -size 64x48 gradient:red-blue -quality 90 "$work/tiny.jpg"
echo "files: ${#files[@]} photos of 4000 x 3000, $(du -ch "${files[@]}" | tail -1 | cut -f1) in all"

python3 - "$work/tiny.jpg" "${files[@]}" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
tiny, files = sys.argv[1], sys.argv[2:]
bench = "build/bench/bin/bench_sequence_render"

def xfade(photos, seconds):
    """ffmpeg's command making the slideshow: every photo scaled once, looped for its seconds on
    screen plus the dissolve, then an xfade of 1 s every `seconds`."""
    args = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"]
    for p in photos:
        args += ["-threads", "1", "-i", p]
    parts, n = [], len(photos)
    for i in range(n):
        frames = round(25 * (seconds + (1 if i + 1 < n else 0)))
        parts.append(f"[{i}:v]scale=720:576,setsar=1,format=gbrp,loop=loop={frames - 1}:size=1:start=0,"
                     f"settb=1/25,setpts=N[v{i}]")
    last = "v0"
    for i in range(1, n):
        out = "out" if i == n - 1 else f"x{i}"
        parts.append(f"[{last}][v{i}]xfade=transition=fade:duration=1:offset={seconds * i}[{out}]")
        last = out
    graph = ";".join(parts) if n > 1 else parts[0].replace("[v0]", "[out]")
    return args + ["-filter_threads", "1", "-filter_complex_threads", "1", "-filter_complex", graph,
                   "-map", "[out]", "-threads", "1", "-f", "null", "-"]

run = rounds.Runner("A 60 s slideshow of 12-megapixel photos with 1 s dissolves, 720 x 576 into memory")
run.case("sequence render, process", rounds.Process([bench, "5"] + files, [bench, "0.04", tiny]),
         [("ffmpeg xfade chain, -threads 1", rounds.Process(xfade(files, 5), xfade([tiny], 0.04)))])
run.note("goal: ours / ffmpeg at most 1.5")
run.print()
PY
