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
# Pictures only; a movie of one frame lasting a tenth of a millisecond; and a movie with a
# short and a long video track, both enabled.
ff $video -c:v mjpeg -q:v 2 silent.mov
ff -f lavfi -i testsrc2=size=96x64:rate=10000 -frames:v 1 -c:v mjpeg \
   -movie_timescale 1000000 -video_track_timescale 1000000 tiny.mov
ff $video -f lavfi -i testsrc=size=96x64:rate=25:duration=0.4 -map 1:v -map 0:v -c:v mjpeg -q:v 2 \
   -disposition:v:0 default -disposition:v:1 default tracks.mov
# Movies at rates whose pictures do not start on whole 100-ns units (12, 29.97 and 30 a second):
# a picture's start counted from the rate may lie just before its own stamp.
for rate in 12 30000/1001 30; do
  ff -f lavfi -i "testsrc2=size=96x64:rate=$rate:duration=2" -c:v mjpeg -q:v 3 "rate-${rate%%/*}.mov"
done
# An odd width: rows that are no whole number of the scaler's blocks.
ff -f lavfi -i testsrc=size=13x8:rate=25:duration=0.4 -c:v mjpeg -q:v 2 odd.avi

# Sets where the AVI stream of a kind (vids, auds) begins, in the stream's own units, in its stream
# header, as editors and capture programs write a stream that starts later than the file: the
# demuxer stamps its first packet so, while its start time stays 0.
set_avi_start() {
  local file=$1 kind=$2 start=$3 at bytes
  bytes=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((start & 255)) $((start >> 8 & 255)) $((start >> 16 & 255)) $((start >> 24 & 255)))
  for at in $(grep -obUa strh "$file" | cut -d: -f1); do
    if [ "$(dd if="$file" bs=1 skip=$((at + 8)) count=4 2>/dev/null)" = "$kind" ]; then
      printf "$bytes" | dd of="$file" bs=1 seek=$((at + 36)) conv=notrunc 2>/dev/null
      return 0
    fi
  done
  echo "no $kind stream header in $file" >&2
  return 1
}
# MJPEG and PCM (as cameras write them) whose pictures start 0.16 s (4 frames) after the sound,
# and whose sound starts 0.6 s after the pictures.
ff $video $sound -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le late-pictures.avi
set_avi_start late-pictures.avi vids 4
ff $video $sound -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le late-sound.avi
set_avi_start late-sound.avi auds 26460

ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 -c:a libmp3lame -b:a 128k tone.mp3
ff -f lavfi -i "sine=frequency=300:sample_rate=22050:duration=1" -ac 1 -c:a pcm_s16le tone.wav
ff -f lavfi -i "sine=frequency=500:sample_rate=11025:duration=1" -ac 2 -c:a pcm_u8 tone8.wav
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 -c:a wmav2 -b:a 128k tone.wma
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -ac 2 -c:a libvorbis tone.ogg
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" \
   -c:a flac surround.flac
: > empty.wav
printf "RIFF" > short.wav

# What ffmpeg itself makes of them, for the tests to compare ours with: every video frame as
# blue-green-red-X rows with its time, the sound as PCM in the channels and width our readers
# deliver (and as 16-bit stereo for the movie reader), and the duration and start.
for f in clip.avi clip.wmv clip.mp4 clip.mov clip.mkv silent.mov tracks.mov odd.avi late-pictures.avi late-sound.avi \
         rate-12.mov rate-30000.mov rate-30.mov tone.mp3 tone.wav tone8.wav tone.wma tone.ogg surround.flac; do
  ffprobe -v error -show_entries format=duration,start_time -of default=nw=1 "$f" > "$f.info"
done
for f in clip.avi clip.wmv clip.mp4 clip.mov clip.mkv silent.mov tracks.mov odd.avi late-pictures.avi \
         rate-12.mov rate-30000.mov rate-30.mov; do
  v=0; [ "$f" = tracks.mov ] && v=1
  ff -i "$f" -map 0:v:$v -fps_mode passthrough -f rawvideo -pix_fmt bgr0 "$f.bgr0"
  ffprobe -v error -select_streams v:$v -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$f" > "$f.times"
done
for f in clip.avi clip.wmv clip.mp4 clip.mov clip.mkv tone.mp3 tone.wav tone.wma tone.ogg surround.flac; do
  channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 "$f")
  [ "$channels" -gt 2 ] && channels=2
  ff -i "$f" -map 0:a:0 -ac "$channels" -f s16le "$f.pcm"
  ff -i "$f" -map 0:a:0 -ac 2 -f s16le "$f.st16"
  # Of a file with pictures, on the file's clock: silence before a first sound the frames' stamps
  # place after 0.
  case "$f" in clip.*)
    ff -copyts -i "$f" -map 0:a:0 -ac "$channels" -af aresample=async=1:first_pts=0 -f s16le "$f.clock.pcm" ;;
  esac
done
ff -i tone8.wav -f u8 tone8.wav.pcm
# The sound on the file's clock: silence before a stream that starts late.
ff -copyts -i late-sound.avi -map 0:a -af aresample=async=1:first_pts=0 -f s16le late-sound.avi.clock.s16
touch done.stamp
