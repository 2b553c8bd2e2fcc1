#!/usr/bin/env bash
# Random seeks in a one-hour MPEG-1 program stream: our stream parser (open, seek by time, copy the
# first picture) against `ffmpeg -ss T -i FILE -frames:v 1 -c copy` on the same file and times.
# Ours and ffmpeg in interleaved rounds (bench/rounds.py): the mean milliseconds per seek of each, ffmpeg's
# start-up (`ffmpeg -version`) measured apart and taken out, and ours / ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
seeks="${1:-40}"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_mpeg_parser_seek -j3 >/dev/null
work="${MPEG_BENCH_DIR:-build/bench/mpeg-seek}"
mkdir -p "$work"
file="$work/hour.mpg"
if [ ! -s "$file" ]; then
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25:duration=3600 \
    -f lavfi -i sine=sample_rate=48000:duration=3600 -c:v mpeg1video -g 12 -bf 0 -q:v 8 \
    -c:a mp2 -b:a 64k -f mpeg "$file"
fi
times=$(python3 -c "import random; random.seed(14); print(' '.join(str(random.randrange(1000, 3599000)) for _ in range($seeks)))")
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
def ours():
    out = subprocess.run(["build/bench/bin/bench_mpeg_parser_seek", file, "3600000", "1"] + times, check=True,
                         capture_output=True, text=True).stdout
    return float(out.split()[0]) / 1000
def ffmpeg(path, at):
    start = time.monotonic()
    for t in at:
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-ss", str(int(t) / 1000),
                        "-i", path, "-frames:v", "1", "-c:v", "copy", "-an", "-f", "mpeg1video", "/dev/null"], check=True)
    return (time.monotonic() - start) / len(at)
run = rounds.Runner(f"Seek and copy the first picture, mean of {len(times)} seeks in a one-hour file, ms")
run.case("seek + first picture", rounds.Call(ours),
         [("ffmpeg -ss -c copy, a process a seek",
           rounds.Call(lambda: ffmpeg(file, times), loading))])
run.print()
PY
