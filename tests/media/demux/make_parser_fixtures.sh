#!/usr/bin/env bash
# Makes the MPEG-1 files the stream parser tests open, with Debian's ffmpeg, into the folder given,
# with ffmpeg's per-frame hashes of their pictures.
# Groups of 12 pictures at 25 per second and no B pictures, so each group decodes on its own.
set -euo pipefail
out=${1:?usage: make_parser_fixtures.sh OUTPUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

video="-f lavfi -i testsrc2=size=160x120:rate=25:duration=6"
sound="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=6"
codec="-c:v mpeg1video -g 12 -bf 0 -q:v 3"
ff $video $sound $codec -c:a mp2 -b:a 128k -f mpeg ps.mpg
# Captures whose first time code is not 0: a program stream without audio and one late in the day.
ff $video $codec -gop_timecode 01:02:03:04 -f mpeg tc.mpg
ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 $codec -gop_timecode 20:00:00:00 -f mpeg late.mpg
ff $video $codec -f mpeg1video es.m1v

for f in ps.mpg tc.mpg late.mpg es.m1v; do
  ff -i "$f" -map 0:v -f framemd5 "$f.md5"
done
touch done.stamp
