#!/usr/bin/env bash
# Makes the media files of the video and music item tests with Debian's ffmpeg and the ID3 taggers
# (id3v2, eyeD3), into the folder given, with what ffprobe and ffmpeg make of them.
set -euo pipefail
out=${1:?usage: make_item_fixtures.sh OUTPUT_DIR}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Two seconds of a moving picture with sound, in each container the video items read.
video="-f lavfi -i testsrc2=size=160x120:rate=25:duration=2"
sound="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2"
# MPEG at a constant bit rate, as cameras write it: far seeks go by the header's bit rate.
cbr="-b:v 800k -minrate 800k -maxrate 800k -bufsize 400k"
ff $video $sound -c:v mpeg1video $cbr -g 12 -bf 2 -c:a mp2 -b:a 128k -f mpeg clip.mpg
ff $video $sound -c:v mpeg4 -g 12 -q:v 3 -c:a libmp3lame -b:a 96k clip.avi
ff $video $sound -c:v wmv2 -g 12 -q:v 3 -c:a wmav2 -b:a 96k clip.wmv
ff $video $sound -c:v libx264 -g 12 -crf 18 -pix_fmt yuv420p -c:a aac -b:a 96k clip.mov
# Sound that stops after one second under two seconds of pictures.
ff $video -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:v mpeg4 -g 12 -q:v 3 \
   -c:a pcm_s16le shortsound.avi

# Disc-standard sizes, half a second each, for the TV standard.
std() { # name, codec, size, rate, sample rate, more options
  ff -f lavfi -i "testsrc=size=$3:rate=$4:duration=0.5" -f lavfi -i "sine=sample_rate=$5:duration=0.5" \
     -c:v "$2" -q:v 4 -g 6 ${6:-} -c:a mp2 -b:a 192k -f mpeg "$1"
}
std vcd-pal.mpg mpeg1video 352x288 25 44100
std vcd-ntsc.mpg mpeg1video 352x240 30000/1001 44100
std svcd-pal.mpg mpeg2video 480x576 25 44100
std dvd-ntsc.mpg mpeg2video 720x480 30000/1001 48000
std dvd-pal.mpg mpeg2video 720x576 25 48000 "-aspect 16:9"
std dvd-ntsc-half.mpg mpeg2video 352x240 30000/1001 48000

# Four clips of different content joined end to end, three seconds each: the joins lie at 3, 6
# and 9 seconds. The same video in the containers of the three scene detectors. Four slices a
# picture, whatever the thread count: the damaged-file test breaks all but the first.
ff -f lavfi -i testsrc2=size=176x144:rate=25:duration=3 -f lavfi -i smptebars=size=176x144:rate=25:duration=3 \
   -f lavfi -i testsrc=size=176x144:rate=25:duration=3 -f lavfi -i "cellauto=size=176x144:rate=25:rule=110:seed=1" \
   -filter_complex "[3]trim=duration=3,setpts=PTS-STARTPTS[d];[0][1][2][d]concat=n=4:v=1,format=yuv420p[v]" \
   -map "[v]" -c:v mpeg1video $cbr -g 12 -bf 2 -slices 4 -f mpeg scenes.mpg
ff -i scenes.mpg -c:v mpeg4 -q:v 3 -g 12 scenes.avi
ff -i scenes.mpg -c:v libx264 -crf 18 -g 12 scenes.mov
# Two flat clips of two seconds in large packets: the pictures are so small that the video packet
# holding the second clip's first GOP begins with the end of the first clip.
ff -threads 1 -f lavfi -i color=c=red:size=176x144:rate=25:duration=2 \
   -f lavfi -i color=c=blue:size=176x144:rate=25:duration=2 \
   -filter_complex "[0][1]concat=n=2:v=1,format=yuv420p[v]" -map "[v]" -c:v mpeg1video -q:v 4 \
   -packetsize 4096 -f mpeg red-blue.mpg
# A picture that never changes.
ff -f lavfi -i color=c=0x336699:size=176x144:rate=25:duration=4 -c:v mpeg1video $cbr -g 12 -f mpeg still.mpg

# Music: a WAV of three seconds; MP3s tagged by the taggers; a WMA with content descriptions.
ff -f lavfi -i "sine=frequency=300:sample_rate=22050:duration=3" -ac 1 -c:a pcm_s16le three.wav
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -ac 2 -c:a libmp3lame -b:a 128k \
   -id3v2_version 0 -write_xing 0 plain.mp3
cp plain.mp3 v1.mp3
id3v2 -1 -t "Title One" -a "Artist One" -A "Album One" -y 1999 -g 17 -c "Comment One" v1.mp3
cp plain.mp3 v23.mp3
id3v2 -2 -t "Title Two Three" -a "Artist 23" -A "Album 23" -y 2003 -g 8 -c "Comment 23" v23.mp3
cp plain.mp3 v24.mp3
eyeD3 -Q --to-v2.4 -t "Title Two Four" -a "Artist 24" -A "Album 24" --recording-date 2004 -G Jazz \
   -c "Comment 24" v24.mp3 > /dev/null
cp plain.mp3 v23-utf16.mp3
eyeD3 -Q --to-v2.3 --encoding utf16 -t "Tĭtle Ŭnicode" -a "Artíst" -c "Cömment" v23-utf16.mp3 > /dev/null
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -ac 2 -c:a wmav2 -b:a 128k \
   -metadata title="Wma Title" -metadata artist="Wma Artist" -metadata album="Wma Album" \
   -metadata genre="Wma Genre" -metadata date=2001 -metadata comment="Wma Comment" tagged.wma
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -ac 2 -c:a wmav2 -b:a 128k \
   -metadata title="No Year" -metadata album="Wma Album" -metadata genre="Wma Genre" noyear.wma

for f in clip.mpg clip.avi clip.wmv clip.mov scenes.mpg scenes.avi scenes.mov three.wav v1.mp3 v23.mp3 \
    v24.mp3 v23-utf16.mp3 tagged.wma noyear.wma; do
  ffprobe -v error -show_entries format=duration,start_time -of default=nw=1 "$f" > "$f.info"
  ffprobe -v error -show_entries format_tags -of default=nw=1 "$f" > "$f.tags"
done
# The first picture of each clip as ffmpeg decodes it, and pictures of the scene video.
for f in clip.mpg clip.avi clip.wmv clip.mov; do
  ff -i "$f" -frames:v 1 -f rawvideo -pix_fmt bgr0 "$f.first"
done
ff -ss 4.5 -i scenes.mpg -frames:v 1 -f rawvideo -pix_fmt bgr0 scenes.mpg.at4500
ff -ss 1.5 -i scenes.mpg -frames:v 1 -f rawvideo -pix_fmt bgr0 scenes.mpg.at1500
touch done.stamp
