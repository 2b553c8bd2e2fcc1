#!/usr/bin/env bash
# The storyboard's split of a video and the player put on the second piece (its first frame
# decoded at the video's size), process against process with `ffmpeg -ss T -i F -frames:v 1 -f null -`,
# in interleaved rounds (bench/rounds.py), whole processes: ffmpeg's seek costs about what its
# start-up on the first frame (-ss 0) costs, so taking start-ups out left its side at noise around
# zero; the start-ups are still printed apart (ours: the video put on the storyboard, the storyboard
# opened for the player and its first frame shown; ffmpeg: -ss 0). Both sides read the
# same files: 20 s of 1080p and of 720x576 MPEG-2 (the storyboard's videos are MPEG-1 and MPEG-2;
# H.264 is not read, so the peer decodes MPEG-2 too), split at 12.48 s.
#   bash bench/split_seek.sh   (builds the bench preset target it needs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_split_seek -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 1920x1080 720x576; do
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25:duration=20" -vf noise=alls=6:allf=t:all_seed=7 \
    -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f vob "$work/$size.mpg" 2>/dev/null
done
QT_QPA_PLATFORM=offscreen python3 - "$root/build/bench/bin/bench_split_seek" "$work" <<'PY'
import sys; sys.path.insert(0, "bench"); import rounds
tool, work = sys.argv[1], sys.argv[2]
run = rounds.Runner("Split at 12.48 s and the player on the new piece, s per run")
for size in ("1920x1080", "720x576"):
    f = f"{work}/{size}.mpg"
    ff = lambda t: ["ffmpeg", "-nostdin", "-loglevel", "error", "-ss", t, "-i", f, "-frames:v", "1", "-f", "null", "-"]
    w, h = size.split("x")
    run.case(size, rounds.Process([tool, f, 12480, 20000, w, h]), [("ffmpeg", rounds.Process(ff("12.48")))])
    run.case(size + ", start-up", rounds.Process([tool, f, 0, 20000, w, h]), [("ffmpeg", rounds.Process(ff("0")))])
run.print()
PY
