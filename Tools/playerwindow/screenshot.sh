#!/bin/bash
# Plays a generated video and a generated music file in the preview player windows on a virtual
# display and takes a screenshot of the whole screen after a few seconds of play.
#   Tools/playerwindow/screenshot.sh [build folder, build/release by default] [output PNG,
#                                    tavelor-player-window.png]
set -euo pipefail
build=${1:-build/release}
out=$(realpath -m "${2:-tavelor-player-window.png}")
program="$build/bin/playerwindow"
[ -x "$program" ] || { echo "no $program: build the playerwindow target first" >&2; exit 1; }
program=$(realpath "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=20 \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" -c:v mpeg1video -q:v 3 -c:a mp2 "$work/clip.mpg"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=30" \
  -c:a pcm_s16le "$work/tune.wav"
export HOME="$work" XDG_RUNTIME_DIR="$work" ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
xvfb-run -a -s "-screen 0 1000x420x24" bash -c "
  command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & sleep 1; }
  command -v xsetroot >/dev/null && xsetroot -solid '#3a6ea5'
  '$program' '$work/clip.mpg' '$work/tune.wav' play &
  pid=\$!
  sleep 4
  import -window root '$out'
  kill -TERM \$pid
  wait \$pid || true
"
echo "$out"
