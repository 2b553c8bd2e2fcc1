#!/bin/bash
# Times a snapshot of a video's frame, process against process: bench_snapshot (the video tools'
# decode and JPEG write) against `ffmpeg -ss T -i SRC -frames:v 1 out.jpg`, on a 720x576 MPEG-2 file
# and a 1080p H.264 file in an MPEG program stream; then the key frame command's seek, frame and
# thumbnail inside the process. Prints the median of the runs for each.
#   bash bench/video_snapshot.sh [bench build folder, build/bench] [runs, 9]
set -euo pipefail
build=${1:-build/bench}
runs=${2:-9}
tool="$build/bin/bench_snapshot"
[ -x "$tool" ] || { echo "no $tool: cmake --preset bench && cmake --build --preset bench --target bench_snapshot" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=720x576:rate=25:duration=20 -c:v mpeg2video -q:v 3 "$work/pal.mpg"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 -c:v libx264 -preset veryfast \
  -g 50 -f mpeg "$work/hd.mpg" 2>/dev/null || true

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1 || return 1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }

for video in pal.mpg hd.mpg; do
  [ -s "$work/$video" ] || { echo "$video: could not be made"; continue; }
  ours=() ; theirs=()
  for i in $(seq "$runs"); do
    mkdir -p "$work/out$i"
    ours+=("$(time_ms "$tool" "$work/$video" 12480 "$work/out$i" || echo fail)")
    theirs+=("$(time_ms ffmpeg -nostdin -loglevel error -y -ss 12.48 -i "$work/$video" -frames:v 1 "$work/ff$i.jpg" || echo fail)")
  done
  a=$(printf '%s\n' "${ours[@]}" | median); b=$(printf '%s\n' "${theirs[@]}" | median)
  echo "$video snapshot at 12.48 s: ours ${a} ms, ffmpeg ${b} ms (median of $runs)"
  k=()
  for i in $(seq "$runs"); do k+=("$(QT_QPA_PLATFORM=offscreen "$tool" "$work/$video" 12480 keyframe || echo fail)"); done
  echo "$video key frame (open, seek, frame, thumbnail): $(printf '%s\n' "${k[@]}" | median) ms"
done
