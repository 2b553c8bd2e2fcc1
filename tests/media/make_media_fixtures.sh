#!/usr/bin/env bash
# Makes the small media files the reader tests open, with Debian's ffmpeg, into the folder given.
# Short clips (two seconds of 96x64 video, one second of sound) keep the tests fast.
set -euo pipefail
out=${1:?usage: make_media_fixtures.sh OUTPUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

video="-f lavfi -i testsrc2=size=96x64:rate=25:duration=2"
sound="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2"
# Every frame a key frame is not what users have: keep encoders' usual group sizes (12-50).
ff $video $sound -c:v mpeg4 -g 12 -q:v 2 -c:a libmp3lame -b:a 96k clip.avi
ff $video $sound -c:v wmv2 -g 12 -q:v 2 -c:a wmav2 -b:a 96k clip.wmv
ff $video $sound -c:v libx264 -g 12 -bf 2 -crf 10 -pix_fmt yuv420p -c:a aac -b:a 96k clip.mp4
ff $video $sound -c:v libx264 -g 12 -crf 10 -pix_fmt yuv420p -c:a aac -b:a 96k clip.mov
ff $video $sound -c:v libvpx -g 12 -crf 4 -b:v 1M -c:a libvorbis clip.mkv
# Pictures only; and a movie with a short and a long video track.
ff $video -c:v mjpeg -q:v 2 silent.mov
ff $video -f lavfi -i testsrc=size=96x64:rate=25:duration=0.4 -map 1:v -map 0:v -c:v mjpeg -q:v 2 tracks.mov

ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 -c:a libmp3lame -b:a 128k tone.mp3
ff -f lavfi -i "sine=frequency=300:sample_rate=22050:duration=1" -ac 1 -c:a pcm_s16le tone.wav
ff -f lavfi -i "sine=frequency=500:sample_rate=11025:duration=1" -ac 2 -c:a pcm_u8 tone8.wav
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 -c:a wmav2 -b:a 128k tone.wma
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -ac 2 -c:a libvorbis tone.ogg
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" \
   -c:a flac surround.flac
: > empty.wav
