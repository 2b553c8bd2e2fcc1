#!/usr/bin/env bash
# Makes the small seed streams of the MPEG fuzz corpora with ffmpeg (committed; rerun to refresh).
# Video seeds start with one byte that picks the scale and output format of the fuzz target.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
video="$here/../../../fixtures/mpeg/fuzz-video"
demux="$here/../../../fixtures/mpeg/fuzz-demuxer"
mkdir -p "$video" "$demux"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
src="-f lavfi -i testsrc2=size=48x32:rate=25"
frames="-frames:v 4"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
ff $src $frames -c:v mpeg1video -g 3 -bf 1 -f mpeg1video "$tmp/m1.m1v"
ff $src $frames -c:v mpeg2video -g 3 -bf 1 -f mpeg2video "$tmp/m2.m2v"
ff $src $frames -c:v mpeg2video -g 3 -bf 1 -flags +ildct+ilme -alternate_scan 1 -intra_vlc 1 -f mpeg2video "$tmp/m2i.m2v"
i=0
for f in "$tmp"/m1.m1v "$tmp"/m2.m2v "$tmp"/m2i.m2v; do
  for first in 0 5 10 15; do
    { printf "\\x$(printf %02x $((first + i)))"; cat "$f"; } > "$video/seed-$(basename "$f")-$first"
  done
  i=$((i + 1))
done
asrc="-f lavfi -i sine=sample_rate=48000 -shortest"
ff $src $asrc $frames -c:v mpeg2video -g 3 -c:a mp2 -f vob "$demux/seed-mp2.vob"
ff $src $asrc $frames -c:v mpeg2video -g 3 -c:a pcm_s16be -f vob "$demux/seed-lpcm.vob"
ff $src -f lavfi -i "aevalsrc=0.5*sin(2*PI*251.3*t)|0.4*sin(2*PI*347.9*t):s=48000" -shortest -frames:v 2 \
  -c:v mpeg2video -g 3 -c:a pcm_dvd -sample_fmt s32 -f vob "$demux/seed-lpcm24.vob"
ff $src $asrc $frames -c:v mpeg1video -g 3 -c:a mp2 -f mpeg "$demux/seed-system.mpg"
ff $src $asrc $frames -map 0:v -map 1:a -map 1:a -map 1:a -c:v mpeg2video -g 3 -c:a:0 mp2 -c:a:1 ac3 \
  -c:a:2 pcm_dvd -sample_fmt:a:2 s32 -f vob "$demux/seed-streams.vob"
cp "$demux/seed-mp2.vob" "$video/seed-ps-mp2"
