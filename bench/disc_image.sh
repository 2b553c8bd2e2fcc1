#!/usr/bin/env bash
# A 600 MB data disc image of a staging folder of photos (fixed seeds), written to a stdio: drive:
# bench_disc_image (libisofs builds the ISO 9660 image with Rock Ridge and Joliet names, libburn
# writes it) against `xorriso -outdev stdio:IMG -joliet on -map DIR /`, process against process in
# interleaved rounds (bench/rounds.py); both replace the image file each run, and both sides'
# start-up is measured apart on a folder of one small file. The images are checked to hold the same
# files first.
#   bash bench/disc_image.sh            (DISC_MB=300 for a smaller folder on a busy machine)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_disc_image -j2 >/dev/null
bin=build/bench/bin
# Each round writes 1.2 GB: five rounds keep the run within a few minutes on a quiet machine.
export BENCH_ROUNDS=${BENCH_ROUNDS:-5}
megabytes=${DISC_MB:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/stage/Holiday" "$work/tiny"
# Twelve distinct 4000x3000 photos, each copied under new names until the folder holds 600 MB.
for i in $(seq 12); do
  convert -seed "$i" -size 4000x3000 plasma: -blur 0x1 -quality 92 "$work/photo$i.jpg"
done
total=0 n=0
while [ "$total" -lt $((megabytes * 1024 * 1024)) ]; do
  src="$work/photo$((n % 12 + 1)).jpg"
  cp "$src" "$work/stage/Holiday/IMG_$((1000 + n)).jpg"
  total=$((total + $(stat -c %s "$src")))
  n=$((n + 1))
done
head -c 1000 "$work/photo1.jpg" > "$work/tiny/a.jpg"
echo "staged: $n files, $((total / 1048576)) MB"
"$bin/bench_disc_image" "$work/stage" "$work/ours.iso"
xorriso -outdev "stdio:$work/peer.iso" -joliet on -map "$work/stage" / >/dev/null 2>&1
a=$(xorriso -indev "$work/ours.iso" -find / -type f 2>/dev/null | sort | md5sum)
b=$(xorriso -indev "$work/peer.iso" -find / -type f 2>/dev/null | sort | md5sum)
[ "$a" = "$b" ] || { echo "the two images do not list the same files" >&2; exit 1; }
echo "images: ours $(stat -c %s "$work/ours.iso") bytes, xorriso $(stat -c %s "$work/peer.iso") bytes"

python3 - "$bin" "$work" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bin, work = sys.argv[1], sys.argv[2]
def ours(folder):
    return [os.path.join(bin, "bench_disc_image"), os.path.join(work, folder), os.path.join(work, "ours.iso")]
def peer(folder):
    image = os.path.join(work, "peer.iso")
    # xorriso would add a session to an image that is there: it starts from none, as ours does.
    return ["sh", "-c", f"rm -f '{image}' && exec xorriso -outdev 'stdio:{image}' -joliet on -map '{os.path.join(work, folder)}' / >/dev/null 2>&1"]
megabytes = os.environ.get("DISC_MB", "600")
run = rounds.Runner(f"A {megabytes} MB data disc image to a stdio: drive, ms")
run.case(f"{megabytes} MB of photos", rounds.Process(ours("stage"), ours("tiny")),
         [("xorriso", rounds.Process(peer("stage"), peer("tiny")))])
run.print()
PY
