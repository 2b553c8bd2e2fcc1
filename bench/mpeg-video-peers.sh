#!/usr/bin/env bash
# MPEG-2 decoding speed, one thread, ours against libmpeg2 and libavcodec on the same photo-like
# elementary streams at 352x288 (progressive), 720x576 and 1920x1080 (interlaced, as broadcast),
# ours and the peers in interleaved rounds (bench/rounds.py):
#  1. loop against loop: bench_mpeg_video decodes from memory in one process, every decoder the same
#     way (planes only, and planes converted to 32-bit pixels: ours through its colour kernels,
#     libmpeg2 through its converter, libavcodec through libswscale); our reduced sizes against our
#     full size;
#  2. process against process: `bench_mpeg_decode --decode` (a program that loads our decoder
#     alone), `mpeg2dec -o null`, `ffmpeg -threads 1 ... -f null -` and bench_mpeg_avcodec
#     (libavcodec and libswscale to 32-bit pixels), the file read in 40 KB blocks, each side's
#     start-up measured apart on a stream of one picture of the same size and taken out.
# The pictures: an ImageMagick plasma "photo" with a fixed seed and sensor-like noise, panned and
# zoomed by ffmpeg with fixed-seed temporal grain; 150 frames at DVD-like bit rates.
# Usage: bench/mpeg-video-peers.sh [work folder]   (builds the bench preset target it needs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages.txt" "$root/bench/packages.txt"
work="${1:-$(mktemp -d)}"
mkdir -p "$work"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_mpeg_video bench_mpeg_decode bench_mpeg_avcodec -j3 >/dev/null

photo="$work/photo.png"
[ -s "$photo" ] || /usr/bin/convert -seed 11 -size 640x400 plasma:fractal -resize 3840x2400! \
  -attenuate 0.5 +noise Gaussian "$photo"

# name size bit-rate flags
streams=()
while read -r name size rate flags; do
  out="$work/$name.m2v"
  if [ ! -s "$out" ]; then
    w=${size%x*}; h=${size#*x}
    ffmpeg -nostdin -loglevel error -y -loop 1 -framerate 25 -i "$photo" -frames:v 150 \
      -vf "zoompan=z='1.6-0.004*on':x='(iw-iw/zoom)*on/150':y='(ih-ih/zoom)/3':d=1:s=${w}x${h}:fps=25,noise=alls=6:allf=t:all_seed=5,format=yuv420p" \
      -c:v mpeg2video -b:v "$rate" -maxrate "$rate" -bufsize 1835k -g 12 -bf 2 $flags "$out"
  fi
  streams+=("$out")
done <<'EOF'
cif 352x288 1500k
sd 720x576 6M -flags +ildct+ilme
hd 1920x1080 15M -flags +ildct+ilme
EOF

# One picture of each size: the start-up of each process, measured apart.
for s in "${streams[@]}"; do
  [ -s "${s%.m2v}-one.m2v" ] || ffmpeg -nostdin -loglevel error -y -i "$s" -frames:v 1 -c:v copy "${s%.m2v}-one.m2v"
done

python3 - "$root/build/bench/bin" "${streams[@]}" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bin, streams = sys.argv[1], sys.argv[2:]
run = rounds.Runner("MPEG-2 decoding of 150 pictures, one thread, ms")
def loop(name, stream):
    return rounds.GBench(os.path.join(bin, "bench_mpeg_video"), name, env={"TAVELOR_BENCH_MPEG": stream})
for path in streams:
    s = os.path.basename(path)
    size = s[:-4]
    run.case(f"{size}, planes", loop(f"ours_yuv/{s}/0", path),
             [("libmpeg2", loop(f"libmpeg2_yuv/{s}", path)), ("libavcodec", loop(f"libavcodec_yuv/{s}", path))])
    run.case(f"{size}, 32-bit pixels", loop(f"ours_bgrx/{s}", path),
             [("libmpeg2 + its converter", loop(f"libmpeg2_bgrx/{s}", path)),
              ("libavcodec + libswscale", loop(f"libavcodec_bgrx/{s}", path))])
    for shift, part in ((1, "1/2"), (2, "1/4"), (3, "1/8")):
        run.case(f"{size}, planes at {part} size", loop(f"ours_yuv/{s}/{shift}", path),
                 [("ours at full size", loop(f"ours_yuv/{s}/0", path))])
for path in streams:
    size, one = os.path.basename(path)[:-4], path[:-4] + "-one.m2v"
    def process(*argv):
        return rounds.Process([a.replace("{}", path) for a in argv], [a.replace("{}", one) for a in argv])
    ffmpeg = ["ffmpeg", "-nostdin", "-threads", "1", "-i", "{}", "-f", "null", "-"]
    run.case(f"{size}, planes, process", process(os.path.join(bin, "bench_mpeg_decode"), "--decode", "{}"),
             [("mpeg2dec -o null", process("mpeg2dec", "-o", "null", "{}")), ("ffmpeg -f null", process(*ffmpeg)),
              ("libavcodec (bench_mpeg_avcodec)", process(os.path.join(bin, "bench_mpeg_avcodec"), "{}", "--planes"))])
    run.case(f"{size}, 32-bit pixels, process",
             process(os.path.join(bin, "bench_mpeg_decode"), "--decode", "{}", "--bgrx"),
             [("libavcodec + libswscale (bench_mpeg_avcodec)", process(os.path.join(bin, "bench_mpeg_avcodec"), "{}"))])
run.print()
PY
