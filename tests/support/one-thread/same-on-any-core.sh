#!/usr/bin/env bash
# The one-thread ffmpeg makes the same bytes on one core as on all of them, for each coder the
# tests make their inputs with, and leaves a command without an output to ffmpeg as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$here:$PATH"
cores=$(nproc)
status=0
for coder in "mpeg1video -f mpeg" "mpeg2video -f vob" "mpeg4 -f avi" "mjpeg -f mov" "libx264 -f mov" "wmv2 -f asf"; do
  for on in 0 "0-$((cores - 1))"; do
    # shellcheck disable=SC2086
    taskset -c "$on" ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=352x288:rate=25:duration=1 \
      -c:v $coder "$work/out-$on"
  done
  if ! cmp -s "$work/out-0" "$work/out-0-$((cores - 1))"; then
    echo "$coder: one core and $cores cores made different files" >&2
    status=1
  fi
done
if ffmpeg -nostdin -hide_banner -i "$work/out-0" 2>"$work/probe.txt"; then
  echo "ffmpeg -i without an output succeeded" >&2
  status=1
fi
grep -q "must be specified" "$work/probe.txt" || { echo "ffmpeg -i was changed: $(cat "$work/probe.txt")" >&2; status=1; }
exit $status
