#!/usr/bin/env bash
# MPEG video encoding speed and quality, one thread, process against process from the same Y4M
# file: Tools/mpegencode against `ffmpeg -threads 1` with mpeg2video (DVD preset, 720x576, fixed
# quantiser 4) and mpeg1video (VCD preset, 352x288, 1150 kbit/s), both with GOP 15 and two B
# pictures, in interleaved rounds (bench/rounds.py), each side's start-up on a one-frame file taken
# out; then the PSNR of each stream (decoded by ffmpeg) against the source, and its size.
# Then, since the two sides' streams differ in size, ffmpeg once more at our stream's average rate
# (in DVD's buffer and peak rate; VCD's buffer at that constant rate), and that stream's PSNR: the comparison at the same size.
# Also loop against loop (bench_mpeg_encode): our engine against libavcodec's encoders through
# their API, one thread, on the same frames in memory with the same GOP, rate and buffer (the
# first 60 frames at 352x288, the first 30 at 720x576).
# The pictures: a pan over a photo with fixed-seed temporal grain, 150 frames at 25 fps; and a hard
# input, a zoom into a fractal (detail everywhere, moving outwards), 150 frames at 720x576 coded as
# DVD, its first 30 frames in the loop.
# Usage: bench/mpeg_encode.sh [work folder]   (builds the bench preset target it needs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages.txt" "$root/bench/packages.txt"
work="${1:-$(mktemp -d)}"
mkdir -p "$work"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target mpegencode bench_mpeg_encode -j3 >/dev/null
encode="$root/build/bench/bin/mpegencode"
photo=/usr/lib/python3/dist-packages/skimage/data/astronaut.png

psnr() { # stream source.y4m width height: both as raw frames in stream order
  ffmpeg -nostdin -loglevel error -y -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$1.yuv"
  ffmpeg -nostdin -loglevel error -y -i "$2" -f rawvideo -pix_fmt yuv420p "$2.yuv"
  ffmpeg -nostdin -f rawvideo -pix_fmt yuv420p -s "$3x$4" -i "$1.yuv" -f rawvideo -pix_fmt yuv420p -s "$3x$4" \
    -i "$2.yuv" -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.]*' | cut -d: -f2
  rm -f "$1.yuv" "$2.yuv"
}

while read -r name w h preset codec rate; do
  src="$work/$name.y4m"
  [ -s "$src" ] || ffmpeg -nostdin -loglevel error -y -loop 1 -framerate 25 -i "$photo" -frames:v 150 \
    -vf "scale=$((w * 3 / 2)):$((h * 3 / 2)),crop=$w:$h:x='2*n':y='n/2',noise=alls=4:allf=t:all_seed=5,format=yuv420p" \
    "$src"
  # One frame of the same size: each side's start-up, taken out of its figure.
  [ -s "$work/$name-tiny.y4m" ] || ffmpeg -nostdin -loglevel error -y -i "$src" -frames:v 1 "$work/$name-tiny.y4m"
  [ -s "$work/$name-loop.y4m" ] || ffmpeg -nostdin -loglevel error -y -i "$src" -frames:v $((w > 352 ? 30 : 60)) \
    "$work/$name-loop.y4m"
done <<'LIST'
dvd 720 576 4 mpeg2video -qscale:v 4
vcd 352 288 1 mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680
LIST

[ -s "$work/zoom.y4m" ] || ffmpeg -nostdin -loglevel error -y -f lavfi -i "mandelbrot=size=720x576:rate=25" -frames:v 150 \
  -pix_fmt yuv420p "$work/zoom.y4m"
[ -s "$work/zoom-tiny.y4m" ] || ffmpeg -nostdin -loglevel error -y -i "$work/zoom.y4m" -frames:v 1 "$work/zoom-tiny.y4m"
[ -s "$work/zoom-loop.y4m" ] || ffmpeg -nostdin -loglevel error -y -i "$work/zoom.y4m" -frames:v 30 "$work/zoom-loop.y4m"

python3 - "$encode" "$work" <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
encode, work = sys.argv[1], sys.argv[2]
cases = [("dvd", "4", "mpeg2video", ["-qscale:v", "4"]),
         ("vcd", "1", "mpeg1video", ["-b:v", "1150k", "-minrate", "1150k", "-maxrate", "1150k", "-bufsize", "327680"]),
         ("zoom", "4", "mpeg2video", ["-qscale:v", "4"])]
run = rounds.Runner("MPEG video encoding, one thread: 150 frames process against process, 60 (VCD) or 30 (DVD) loop against loop, ms")
loop = f"{encode[:-len('mpegencode')]}bench_mpeg_encode"
env = {"TAVELOR_BENCH_ENCODE_VCD": f"{work}/vcd-loop.y4m", "TAVELOR_BENCH_ENCODE_DVD": f"{work}/dvd-loop.y4m",
       "TAVELOR_BENCH_ENCODE_ZOOM": f"{work}/zoom-loop.y4m"}
for name, preset, codec, rate in cases:
    src, tiny = f"{work}/{name}.y4m", f"{work}/{name}-tiny.y4m"
    ours = lambda i, o: [encode, "-preset", preset, i, o]
    theirs = lambda i, o: ["ffmpeg", "-nostdin", "-y", "-threads", "1", "-i", i, "-c:v", codec, "-g", "15", "-bf", "2"] + rate + ["-f", codec, o]
    run.case(f"{name}, process", rounds.Process(ours(src, f"{work}/{name}-ours.m2v"), ours(tiny, f"{work}/t-ours.m2v")),
             [(f"ffmpeg {codec}", rounds.Process(theirs(src, f"{work}/{name}-ffmpeg.m2v"), theirs(tiny, f"{work}/t-ffmpeg.m2v")))])
    run.case(f"{name}, loop", rounds.GBench(loop, f"Run/ours_{name}", env=env),
             [(f"libavcodec {codec}", rounds.GBench(loop, f"Run/libavcodec_{name}", env=env))])
run.print()
PY
while read -r name w h codec buffer peak; do
  ours="$work/$name-ours.m2v"; theirs="$work/$name-ffmpeg.m2v"; src="$work/$name.y4m"
  same="$work/$name-ffmpeg-same.m2v"
  rate=$(($(stat -c %s "$ours") * 8 * 25 / 150))
  [ "$peak" = rate ] && peak=$rate # VCD's constant rate
  ffmpeg -nostdin -loglevel error -y -threads 1 -i "$src" -c:v "$codec" -g 15 -bf 2 -b:v "$rate" -maxrate "$peak" \
    -bufsize "$buffer" -f "$codec" "$same"
  echo "$name: ours $(psnr "$ours" "$src" "$w" "$h") dB, $(stat -c %s "$ours") bytes; ffmpeg $(psnr "$theirs" "$src" "$w" "$h") dB, $(stat -c %s "$theirs") bytes; ffmpeg at our rate $(psnr "$same" "$src" "$w" "$h") dB, $(stat -c %s "$same") bytes"
done <<'LIST'
dvd 720 576 mpeg2video 1835008 9500k
vcd 352 288 mpeg1video 327680 rate
zoom 720 576 mpeg2video 1835008 9500k
LIST
