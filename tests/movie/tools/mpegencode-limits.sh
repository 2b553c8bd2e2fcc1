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
refused() { # case exit-code text: the run failed, said the text and left no output
  [ "$2" -ne 0 ] || fail "$1 was taken"
  grep -qF "$3" "$dir/err" || fail "$1: not said: $(cat "$dir/err")"
  [ ! -e "$out" ] || fail "$1 left an output"
}

# A Y4M file of mid-grey pictures: y4m file width height rate pictures [bytes of one more, cut short]
y4m() {
  local frame=$(($2 * $3 * 3 / 2))
  {
    printf 'YUV4MPEG2 W%d H%d F%s Ip A1:1 C420jpeg\n' "$2" "$3" "$4"
    for ((i = 0; i < $5; i++)); do printf 'FRAME\n'; head -c $frame /dev/zero | tr '\0' '\200'; done
    if [ -n "${6:-}" ]; then printf 'FRAME\n'; head -c "$6" /dev/zero | tr '\0' '\200'; fi
  } >"$1"
}
le() { # little-endian bytes of a number: le value bytes
  local out="" i
  for ((i = 0; i < $2; i++)); do out+=$(printf '\\x%02x' $((($1 >> (8 * i)) & 255))); done
  printf "$out"
}
wav() { # 0.2 s of silence, 16-bit stereo: wav file rate
  local bytes=$(($2 / 5 * 4))
  {
    printf 'RIFF'; le $((36 + bytes)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le 2 2; le "$2" 4; le $(($2 * 4)) 4
    le 4 2; le 16 2; printf 'data'; le $bytes 4; head -c $bytes /dev/zero
  } >"$1"
}

# kind, system flag, size, Y4M rate, sound rate ("" none), what it says when refused ("" when taken)
while IFS='|' read -r kind flag size rate sound refusal; do
  w=${size%x*} h=${size#*x}
  in="$dir/in-$w-$h.y4m"
  y4m "$in" "$w" "$h" "$rate" 3
  out="$dir/out.m2v"
  audio=()
  if [ -n "$sound" ]; then
    out="$dir/out.mpg"
    wav "$dir/sound.wav" "$sound"
    audio=(-audio "$dir/sound.wav")
  fi
  rm -f "$out"
  "$enc" -preset "$kind" $flag "${audio[@]}" "$in" "$out" 2>"$dir/err"
  code=$?
  case="preset $kind $flag $size at $rate${sound:+ with $sound Hz sound}"
  if [ -n "$refusal" ]; then
    refused "$case" $code "$refusal"
  else
    [ $code -eq 0 ] || { fail "$case was refused: $(cat "$dir/err")"; continue; }
    got=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate -of csv=p=0 "$out" |
      head -1 | cut -d, -f1-3)
    [ "$got" = "$w,$h,${rate/:/\/}" ] || fail "$case came out as $got"
    if [ -n "$sound" ]; then
      got=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$out")
      [ "$got" = "$sound" ] || fail "$case: the sound came out at $got Hz"
    fi
  fi
done <<'CASES'
1||352x288|25:1||
1||640x360|25:1||VCD PAL pictures are 352x288; the input is 640x360
1||352x240|25:1||VCD PAL pictures are 352x288; the input is 352x240
1|-ntsc|352x240|30000:1001||
1|-ntsc|352x288|30000:1001||VCD NTSC pictures are 352x240; the input is 352x288
1|-ntsc|352x240|24000:1001||the input has 23.976 pictures a second; NTSC streams have 29.97
1||352x288|24000:1001||the input has 23.976 pictures a second; PAL streams have 25
1||352x288|30000:1001||the input has 29.970 pictures a second; PAL streams have 25
3||480x576|25:1||
3||352x288|25:1||SVCD PAL pictures are 480x576; the input is 352x288
3|-ntsc|480x480|30000:1001||
4||720x576|25:1||
4||352x288|25:1||
4||720x480|25:1||DVD PAL pictures are 720x576, 704x576, 352x576, 352x288; the input is 720x480
4|-ntsc|720x480|30000:1001||
0||640x360|25:1||
2||640x360|25:1||
2||640x360|24000:1001||the input has 23.976 pictures a second
1||352x288|25:1|44100|
1||352x288|25:1|48000|VCD sound is 44100 Hz; the sound is 48000 Hz
1|-ntsc|352x240|30000:1001|32000|VCD sound is 44100 Hz; the sound is 32000 Hz
3||480x576|25:1|44100|
3|-ntsc|480x480|30000:1001|48000|SVCD sound is 44100 Hz; the sound is 48000 Hz
4||720x576|25:1|48000|
4|-ntsc|720x480|30000:1001|44100|DVD sound is 48000 Hz; the sound is 44100 Hz
0||352x288|25:1|48000|
0||352x288|25:1|32000|
2||720x576|25:1|44100|
2||720x576|25:1|22050|22050 Hz sound cannot be coded
CASES

# A file of no picture, or one that ends inside a picture, is refused; one or three whole pictures
# are coded. pictures | bytes of a picture cut short ("" none) | what it says ("" when taken)
frame=$((352 * 288 * 3 / 2))
while IFS='|' read -r pictures cut refusal; do
  in="$dir/in.y4m"
  y4m "$in" 352 288 25:1 "$pictures" "$cut"
  out="$dir/out.m2v"
  rm -f "$out"
  "$enc" -preset 1 "$in" "$out" 2>"$dir/err"
  code=$?
  case="$pictures whole pictures${cut:+ and $cut bytes of one more}"
  if [ -n "$refusal" ]; then
    refused "$case" $code "$refusal"
  else
    [ $code -eq 0 ] || { fail "$case was refused: $(cat "$dir/err")"; continue; }
    got=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out")
    [ "$got" = "$pictures" ] || fail "$case came out as $got pictures"
  fi
done <<CASES
0||in.y4m holds no picture
1||
3||
2|$((frame - 1))|in.y4m ends in the middle of picture 3: $((frame - 1)) of its $frame bytes are there
2|0|in.y4m ends in the middle of picture 3: 0 of its $frame bytes are there
0|100|in.y4m ends in the middle of picture 1: 100 of its $frame bytes are there
CASES

# Two whole pictures, then a tail: a picture's header cut short, or bytes that are no header, are
# refused; a last empty line is taken. tail | what it says ("" when taken)
while IFS='|' read -r tail refusal; do
  in="$dir/in.y4m"
  y4m "$in" 352 288 25:1 2
  printf '%b' "$tail" >>"$in"
  out="$dir/out.m2v"
  rm -f "$out"
  "$enc" -preset 1 "$in" "$out" 2>"$dir/err"
  code=$?
  case="two pictures and the tail '$tail'"
  if [ -n "$refusal" ]; then
    refused "$case" $code "$refusal"
  else
    [ $code -eq 0 ] || { fail "$case was refused: $(cat "$dir/err")"; continue; }
    got=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$out")
    [ "$got" = 2 ] || fail "$case came out as $got pictures"
  fi
done <<'CASES'
FRA|in.y4m ends in the middle of picture 3: its header reads "FRA"
junk\n|in.y4m ends in the middle of picture 3: its header reads "junk"
\n|
CASES
exit $failed
