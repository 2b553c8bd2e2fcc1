#!/usr/bin/env bash
# Makes the seed corpus of the audio fuzz targets with ffmpeg: a few frames of each kind of stream,
# each file starting with the control byte the fuzz driver reads (piece sizes, output room, resets).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
src=(-f lavfi -i "anoisesrc=d=0.2:c=pink:r=48000:a=0.5:seed=3")

seed() { # folder name control-byte file
  mkdir -p "$here/corpus/$1"
  { printf "\\x$3"; head -c 6000 "$4"; } > "$here/corpus/$1/$2"
}

ff "${src[@]}" -ac 2 -c:a mp2 -b:a 192k -f mp2 "$tmp/a.mp2";          seed mpeg l2_48k_stereo 00 "$tmp/a.mp2"
ff "${src[@]}" -ac 1 -ar 32000 -c:a mp2 -b:a 48k -f mp2 "$tmp/b.mp2"; seed mpeg l2_32k_mono 81 "$tmp/b.mp2"
ff "${src[@]}" -ac 2 -ar 24000 -c:a mp2 -b:a 64k -f mp2 "$tmp/c.mp2"; seed mpeg l2_24k_halfrate 01 "$tmp/c.mp2"
# Bit-rate and mode pairs layer II forbids but ffmpeg writes (its default for one channel first).
ff "${src[@]}" -ac 1 -ar 44100 -c:a mp2 -f mp2 "$tmp/m.mp2";             seed mpeg l2_44k_mono_384 02 "$tmp/m.mp2"
ff "${src[@]}" -ac 2 -c:a mp2 -b:a 56k -f mp2 "$tmp/s.mp2";               seed mpeg l2_48k_stereo_56 80 "$tmp/s.mp2"
ff "${src[@]}" -ac 2 -c:a libtwolame -mode joint_stereo -error_protection 1 -b:a 128k -f mp2 "$tmp/d.mp2"
seed mpeg l2_joint_crc 42 "$tmp/d.mp2"
ff "${src[@]}" -ac 2 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3 "$tmp/e.mp3"
seed mpeg l3_skipped 00 "$tmp/e.mp3"

ff "${src[@]}" -ac 2 -c:a ac3 -b:a 96k -f ac3 "$tmp/f.ac3";             seed ac3 stereo_96k 00 "$tmp/f.ac3"
ff "${src[@]}" -ac 1 -ar 44100 -c:a ac3 -b:a 64k -f ac3 "$tmp/g.ac3";   seed ac3 mono_44k 81 "$tmp/g.ac3"
ff "${src[@]}" -af "pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a ac3 -b:a 384k -f ac3 "$tmp/h.ac3"
seed ac3 surround_51 01 "$tmp/h.ac3"
ff "${src[@]}" -af "pan=quad|c0=c0|c1=c0|c2=c0|c3=c0" -ar 32000 -c:a ac3 -b:a 192k -f ac3 "$tmp/i.ac3"
seed ac3 quad_32k 42 "$tmp/i.ac3"
