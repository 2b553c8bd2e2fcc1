#!/usr/bin/env bash
# Thumbnails from a one-hour MPEG-2 program stream (352x288): random seeks by time and first-frame
# extraction at 160x120 with our frame sources, against `ffmpeg -ss T -i FILE -frames:v 1` scaling
# to the same size, on the same file and times, in interleaved rounds (bench/rounds.py): the mean
# milliseconds per picture of each, ffmpeg's start-up (`ffmpeg -version`) measured
# apart and taken out, and ours / ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
seeks="${1:-40}"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_mpeg_reader -j3 >/dev/null
work="${MPEG_BENCH_DIR:-build/bench/mpeg-reader}"
mkdir -p "$work"
file="$work/hour.mpg"
if [ ! -s "$file" ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=25:duration=3600 \
    -c:v mpeg2video -g 15 -bf 2 -q:v 6 -f vob "$file.part"
  mv "$file.part" "$file"
fi
times=$(python3 -c "import random; random.seed(14); print(' '.join(str(random.randrange(1000, 3590000)) for _ in range($seeks)))")
python3 - "$file" $times <<'PY'
import subprocess, sys, time
sys.path.insert(0, "bench")
import rounds
file, times = sys.argv[1], sys.argv[2:]
def loading():
    # ffmpeg's start-up: the program and its libraries loaded, as `ffmpeg -version` does.
    start = time.monotonic()
    subprocess.run(["ffmpeg", "-hide_banner", "-version"], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start
def ours(*how):
    out = subprocess.run(["build/bench/bin/bench_mpeg_reader", file, "160", "120"] + list(how), check=True,
                         capture_output=True, text=True).stdout
    return float(out.split()[0]) / 1000
def ffmpeg(path, at):
    start = time.monotonic()
    for t in at:
        seek = ["-ss", str(int(t) / 1000)] if t is not None else []
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + seek +
                       ["-i", path, "-frames:v", "1", "-an", "-vf", "scale=160:120", "-f", "rawvideo",
                        "-pix_fmt", "bgr24", "/dev/null"], check=True)
    return (time.monotonic() - start) / len(at)
startup = loading
run = rounds.Runner(f"Thumbnails at 160 x 120 from a one-hour file, ms a picture")
run.case(f"seek + picture, mean of {len(times)}", rounds.Call(lambda: ours("seek", *times)),
         [("ffmpeg -ss, a process a picture", rounds.Call(lambda: ffmpeg(file, times), startup))])
run.case("first frame, mean of 20", rounds.Call(lambda: ours("first", "20")),
         [("ffmpeg, a process a picture", rounds.Call(lambda: ffmpeg(file, [None] * 20), startup))])
run.print()
PY
