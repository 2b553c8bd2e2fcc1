#!/usr/bin/env bash
# Sound encoding: 10 minutes of 48 kHz stereo (a fixed-seed, music-like source: decaying notes with
# harmonics over soft noise) coded to MPEG-1 layer II at 224 kbit/s, process against process:
# Tools/mp2encode (psychoacoustic model 2) against `ffmpeg -threads 1 -c:a mp2 -b:a 224k`, its
# fixed-point `mp2fixed` and `twolame -b 224` (the encoders a user would pick instead), each side's
# start-up measured apart on one second of the same sound (bench/rounds.py). The SNR of each
# stream, decoded by ffmpeg, is printed first.
#   bench/mp2_encode.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target mp2encode -j3 >/dev/null
bin=build/bench/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
notes="0.3*sin(2*PI*(220+110*mod(floor(t*4),5))*t)*exp(-3*mod(t,0.25))"
harmonics="0.12*sin(4*PI*(220+110*mod(floor(t*4),5))*t)*exp(-5*mod(t,0.25))"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "aevalsrc='$notes+$harmonics|$notes*0.8+0.1*sin(2*PI*330*t)':s=48000:d=600" \
  -f lavfi -i "anoisesrc=c=pink:a=0.02:seed=7:r=48000:d=600" -filter_complex "[0][1]amix=inputs=2:normalize=0" \
  -ac 2 -c:a pcm_s16le "$work/music.wav"
ffmpeg -nostdin -loglevel error -y -i "$work/music.wav" -t 1 -c:a pcm_s16le "$work/tiny.wav"
"$bin/mp2encode" "$work/music.wav" "$work/ours.mp2"
ffmpeg -nostdin -loglevel error -y -threads 1 -i "$work/music.wav" -c:a mp2 -b:a 224k "$work/ffmpeg.mp2"
ffmpeg -nostdin -loglevel error -y -threads 1 -i "$work/music.wav" -c:a mp2fixed -b:a 224k "$work/mp2fixed.mp2"
twolame --quiet -b 224 "$work/music.wav" "$work/twolame.mp2"
python3 - "$work" <<'PY'
import subprocess, sys, array, math
work = sys.argv[1]
def pcm(path, skip=0):
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-t", "60", "-f", "s16le", "-ac", "2", "-"],
                         capture_output=True, check=True).stdout
    a = array.array("h"); a.frombytes(raw); return a
ref = pcm(work + "/music.wav")
for name in ("ours", "ffmpeg", "mp2fixed", "twolame"):
    dec = pcm(work + f"/{name}.mp2")
    d = 2 * 481
    n = min(len(ref), len(dec) - d)
    s = sum(x * x for x in ref[:n:7]); e = sum((dec[i + d] - ref[i]) ** 2 for i in range(0, n, 7))
    print(f"{name}: SNR {10 * math.log10(s / max(e, 1)):.2f} dB over the first minute")
PY

python3 - "$bin" "$work" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bin, work = sys.argv[1], sys.argv[2]
out = os.path.join(work, "out.mp2")
def peer(wav, codec="mp2"):
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1", "-i", wav,
            "-c:a", codec, "-b:a", "224k", out]
def twolame(wav):
    return ["twolame", "--quiet", "-b", "224", wav, out]
run = rounds.Runner("Layer II encoding of 10 minutes of 48 kHz stereo at 224 kbit/s, one thread, s")
music, tiny = os.path.join(work, "music.wav"), os.path.join(work, "tiny.wav")
run.case("music.wav, process", rounds.Process([os.path.join(bin, "mp2encode"), music, out],
                                              [os.path.join(bin, "mp2encode"), tiny, out]),
         [("ffmpeg mp2", rounds.Process(peer(music), peer(tiny))),
          ("ffmpeg mp2fixed", rounds.Process(peer(music, "mp2fixed"), peer(tiny, "mp2fixed"))),
          ("twolame", rounds.Process(twolame(music), twolame(tiny)))])
run.print()
PY
