#!/usr/bin/env bash
# Makes the fuzz target's seed corpus with Debian's ffmpeg: tiny program and elementary streams,
# each behind the one byte that chooses the parser's mode (bit 0 program stream, bit 1 the seek
# flag, bit 2 a small read buffer).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
video="-f lavfi -i testsrc2=size=32x32:rate=25:duration=2"
codec="-c:v mpeg1video -g 10 -bf 0 -q:v 20"
ff $video -f lavfi -i sine=sample_rate=32000:duration=2 $codec -c:a mp2 -b:a 32k -f mpeg "$tmp/ps.mpg"
ff $video $codec -gop_timecode 01:00:00:00 -f mpeg "$tmp/tc.mpg"
ff $video $codec -f mpeg1video "$tmp/es.m1v"
seed() { { printf "\\x$(printf %02x "$1")"; head -c "$3" "$2"; } > "$here/corpus/$4"; }
mkdir -p "$here/corpus"
seed 1 "$tmp/ps.mpg" 12000 ps
seed 7 "$tmp/ps.mpg" 12000 ps-small-buffer-first
seed 1 "$tmp/tc.mpg" 8000 tc
seed 0 "$tmp/es.m1v" 8000 es
seed 6 "$tmp/es.m1v" 8000 es-small-buffer-first
