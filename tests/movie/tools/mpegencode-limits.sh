#!/usr/bin/env bash
# mpegencode refuses what a stream kind does not allow, naming the limit and writing nothing, and
# codes what it does allow at the input's own rate and size (read back by ffprobe).
#   mpegencode-limits.sh path/to/mpegencode
set -u
enc="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# kind, system flag, size, Y4M rate, what it says when refused ("" when taken)
while IFS='|' read -r kind flag size rate refusal; do
  w=${size%x*} h=${size#*x}
  in="$dir/in-$w-$h.y4m"
  {
    printf 'YUV4MPEG2 W%d H%d F%s Ip A1:1 C420jpeg\n' "$w" "$h" "$rate"
    for _ in 1 2 3; do printf 'FRAME\n'; head -c $((w * h * 3 / 2)) /dev/zero | tr '\0' '\200'; done
  } >"$in"
  out="$dir/out.m2v"
  rm -f "$out"
  "$enc" -preset "$kind" $flag "$in" "$out" 2>"$dir/err"
  code=$?
  case="preset $kind $flag $size at $rate"
  if [ -n "$refusal" ]; then
    [ $code -ne 0 ] || fail "$case was taken"
    grep -qF "$refusal" "$dir/err" || fail "$case: no limit named: $(cat "$dir/err")"
    [ ! -e "$out" ] || fail "$case left an output"
  else
    [ $code -eq 0 ] || { fail "$case was refused: $(cat "$dir/err")"; continue; }
    got=$(ffprobe -v error -show_entries stream=width,height,r_frame_rate -of csv=p=0 "$out" | head -1 | cut -d, -f1-3)
    [ "$got" = "$w,$h,${rate/:/\/}" ] || fail "$case came out as $got"
  fi
done <<'CASES'
1||352x288|25:1|
1||640x360|25:1|VCD PAL pictures are 352x288; the input is 640x360
1||352x240|25:1|VCD PAL pictures are 352x288; the input is 352x240
1|-ntsc|352x240|30000:1001|
1|-ntsc|352x288|30000:1001|VCD NTSC pictures are 352x240; the input is 352x288
1|-ntsc|352x240|24000:1001|the input has 23.976 pictures a second; NTSC streams have 29.97
1||352x288|24000:1001|the input has 23.976 pictures a second; PAL streams have 25
1||352x288|30000:1001|the input has 29.970 pictures a second; PAL streams have 25
3||480x576|25:1|
3||352x288|25:1|SVCD PAL pictures are 480x576; the input is 352x288
3|-ntsc|480x480|30000:1001|
4||720x576|25:1|
4||352x288|25:1|
4||720x480|25:1|DVD PAL pictures are 720x576, 704x576, 352x576, 352x288; the input is 720x480
4|-ntsc|720x480|30000:1001|
0||640x360|25:1|
2||640x360|25:1|
2||640x360|24000:1001|the input has 23.976 pictures a second
CASES
exit $failed
