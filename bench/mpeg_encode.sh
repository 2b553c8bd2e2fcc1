#!/usr/bin/env bash
# MPEG video encoding speed and quality, one thread, process against process from the same Y4M
# file: Tools/mpegencode against `ffmpeg -threads 1` with mpeg2video (DVD preset, 720x576, fixed
# quantiser 4) and mpeg1video (VCD preset, 352x288, 1150 kbit/s), both with GOP 15 and two B
# pictures. Best of three runs each; PSNR of each stream (decoded by ffmpeg) against the source.
# The pictures: a pan over a photo with fixed-seed temporal grain, 150 frames at 25 fps.
# Usage: bench/mpeg_encode.sh [work folder]   (builds the bench preset target it needs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages.txt" "$root/bench/packages.txt"
work="${1:-$(mktemp -d)}"
mkdir -p "$work"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target mpegencode -j3 >/dev/null
encode="$root/build/bench/bin/mpegencode"
photo=/usr/lib/python3/dist-packages/skimage/data/astronaut.png

best() { # best wall time of three runs of a command, in seconds
  local s e b=999999
  for _ in 1 2 3; do
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; print (t < b) ? t : b }')
  done
  echo "$b"
}
psnr() { # stream source.y4m width height: both as raw frames in stream order
  ffmpeg -nostdin -loglevel error -y -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$1.yuv"
  ffmpeg -nostdin -loglevel error -y -i "$2" -f rawvideo -pix_fmt yuv420p "$2.yuv"
  ffmpeg -nostdin -f rawvideo -pix_fmt yuv420p -s "$3x$4" -i "$1.yuv" -f rawvideo -pix_fmt yuv420p -s "$3x$4" \
    -i "$2.yuv" -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.]*' | cut -d: -f2
  rm -f "$1.yuv" "$2.yuv"
}

while read -r name w h preset codec rate; do
  src="$work/$name.y4m"
  [ -s "$src" ] || ffmpeg -nostdin -loglevel error -y -loop 1 -framerate 25 -i "$photo" -frames:v 150 \
    -vf "scale=$((w * 3 / 2)):$((h * 3 / 2)),crop=$w:$h:x='2*n':y='n/2',noise=alls=4:allf=t:all_seed=5,format=yuv420p" \
    "$src"
  ours="$work/$name-ours.m2v"; theirs="$work/$name-ffmpeg.m2v"
  t1=$(best "$encode" -preset "$preset" "$src" "$ours")
  t2=$(best ffmpeg -nostdin -y -threads 1 -i "$src" -c:v "$codec" -g 15 -bf 2 $rate -f "$codec" "$theirs")
  p1=$(psnr "$ours" "$src" "$w" "$h"); p2=$(psnr "$theirs" "$src" "$w" "$h")
  s1=$(stat -c %s "$ours"); s2=$(stat -c %s "$theirs")
  awk -v n="$name" -v t1="$t1" -v t2="$t2" -v p1="$p1" -v p2="$p2" -v s1="$s1" -v s2="$s2" 'BEGIN {
    printf "%s: ours %.1f fps, %.2f dB, %d bytes; ffmpeg %.1f fps, %.2f dB, %d bytes; time ratio %.2f\n",
      n, 150 / t1, p1, s1, 150 / t2, p2, s2, t1 / t2 }' 
done <<'LIST'
dvd 720 576 4 mpeg2video -qscale:v 4
vcd 352 288 1 mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680
LIST
