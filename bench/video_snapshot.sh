#!/usr/bin/env bash
# A snapshot of a video's frame, process against process in interleaved rounds (bench/rounds.py):
# bench_snapshot (the video tools' decode and JPEG write) against `ffmpeg -ss T -i SRC -frames:v 1
# out.jpg`, on a 720x576 and a 1920x1080 MPEG-2 file (the video tools read MPEG-1 and MPEG-2 only);
# each side's start-up (the same command on a one-frame 64 x 64 video) measured apart and taken out.
# Then the key frame command's seek, frame and thumbnail, timed inside the process (the median of
# the rounds).
#   bash bench/video_snapshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_snapshot -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=720x576:rate=25:duration=20 -c:v mpeg2video -q:v 3 "$work/pal.mpg"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 -c:v mpeg2video -q:v 3 "$work/hd.mpg"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=64x64:rate=25:duration=0.04 -c:v mpeg2video "$work/token.mpg"
python3 - "$work" <<'PY'
import os, statistics, subprocess, sys
sys.path.insert(0, "bench")
import rounds
work = sys.argv[1]
tool = "build/bench/bin/bench_snapshot"
os.makedirs(f"{work}/ours", exist_ok=True)
ff = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
run = rounds.Runner("A video's frame as a JPEG file, process against process, ms")
for video, name in (("pal.mpg", "720x576 MPEG-2"), ("hd.mpg", "1920x1080 MPEG-2")):
    src = f"{work}/{video}"
    if not os.path.exists(src) or os.path.getsize(src) == 0:
        run.note(f"{name}: could not be made")
        continue
    ours = rounds.Process([tool, src, 12480, f"{work}/ours"], startup=[tool, f"{work}/token.mpg", 0, f"{work}/ours"])
    peer = rounds.Process(ff + ["-ss", "12.48", "-i", src, "-frames:v", "1", f"{work}/ff.jpg"],
                          startup=ff + ["-i", f"{work}/token.mpg", "-frames:v", "1", f"{work}/ff0.jpg"])
    run.case(f"snapshot at 12.48 s, {name}", ours, [("ffmpeg -ss -frames:v 1", peer)])
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    times = [float(subprocess.run([tool, src, "12480", "keyframe"], env=env, check=True, capture_output=True,
                                  text=True).stdout.split()[0]) for _ in range(run.rounds)]
    run.note(f"{name} key frame command (open, seek, frame, thumbnail) in the process: "
             f"{statistics.median(times):.1f} ms, the median of {run.rounds}")
run.print()
PY
