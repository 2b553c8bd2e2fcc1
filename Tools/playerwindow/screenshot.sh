#!/bin/bash
# Plays a generated video and a generated music file in the preview player windows on a virtual
# display and takes a screenshot of the whole screen after a few seconds of play. With "sequence",
# one window shows a sequence of two pictures, a title and the video with transitions and the music,
# paused halfway through the first transition.
#   Tools/playerwindow/screenshot.sh [build folder, build/release by default] [output PNG,
#                                    tavelor-player-window.png] [sequence]
set -euo pipefail
build=${1:-build/release}
out=$(realpath -m "${2:-tavelor-player-window.png}")
mode=${3:-}
program="$build/bin/playerwindow"
[ -x "$program" ] || { echo "no $program: build the playerwindow target first" >&2; exit 1; }
program=$(realpath "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=20 \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" -c:v mpeg1video -q:v 3 -c:a mp2 "$work/clip.mpg"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=30" \
  -c:a pcm_s16le "$work/tune.wav"
arguments="'$work/clip.mpg' '$work/tune.wav' play"
wait=4
if [ "$mode" = sequence ]; then
  convert -seed 5 -size 640x480 plasma: -blur 0x3 "$work/a.jpg"
  convert -seed 9 -size 640x480 plasma:orange-blue -blur 0x3 "$work/b.jpg"
  # The first picture lasts 3 s; its transition into the title is its last second.
  arguments="--sequence '$work/a.jpg' '$work/b.jpg' '$work/clip.mpg' '$work/tune.wav' at=2500"
fi
export HOME="$work" XDG_RUNTIME_DIR="$work" ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1000x420x24" bash -c "
  command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & sleep 1; }
  command -v xsetroot >/dev/null && xsetroot -solid '#3a6ea5'
  '$program' $arguments &
  pid=\$!
  sleep $wait
  import -window root '$out'
  kill -TERM \$pid
  wait \$pid || true
"
echo "$out"
