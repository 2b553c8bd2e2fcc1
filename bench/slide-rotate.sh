#!/bin/bash
# The slideshow's quarter turn of a 12-megapixel JPEG against `jpegtran -rotate 90 -perfect`,
# process against process, on fresh copies of the same file each round; prints the medians.
#   bench/slide-rotate.sh [build folder, build/release by default] [rounds, 7]
set -euo pipefail
build=${1:-build/release}
rounds=${2:-7}
program="$build/bin/bench_slide_rotate"
[ -x "$program" ] || { echo "no $program: build the bench_slide_rotate target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 3 -size 4000x3000 plasma: -blur 0x2 -quality 90 "$work/photo.jpg"
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ours=()
peer=()
for i in $(seq "$rounds"); do
  cp "$work/photo.jpg" "$work/ours.jpg"
  t0=$(date +%s%N); "$program" "$work/ours.jpg"; t1=$(date +%s%N)
  ours+=($(( (t1 - t0) / 1000000 )))
  t0=$(date +%s%N); jpegtran -rotate 90 -perfect -copy all -outfile "$work/peer.jpg" "$work/photo.jpg"; t1=$(date +%s%N)
  peer+=($(( (t1 - t0) / 1000000 )))
done
a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${peer[@]}" | median)
echo "slide turn: ${a} ms, jpegtran: ${b} ms, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
