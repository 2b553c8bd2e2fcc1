#!/usr/bin/env bash
# Audio decoding against FFmpeg and liba52 on the same 20-second streams (a fixed-seed, music-like
# source: stereo MP2 at 192 kbit/s, stereo AC-3 at 192 kbit/s, 5.1 AC-3 at 448 kbit/s), every side
# writing interleaved stereo 16-bit PCM, one thread, ours and the peers in interleaved rounds
# (bench/rounds.py):
#  1. loop against loop: bench_audio (Google Benchmark, decoders called in a loop from memory):
#     libavcodec turning out stereo s16 itself (its own fold of 5.1, cheaper than ours and not the
#     same matrix) and liba52 (its Dolby-surround fold);
#  2. process against process: our one-file program against the ffmpeg command line, one whole
#     decode of one file each, on 200 s streams made the same way (on 20 s the decode is a tenth of
#     ffmpeg's start-up and the difference drowns in it), every side's start-up measured apart on
#     the first 8 KB of the same stream and taken out of the figure.
# How far each peer's output is from ours is printed first.
#   bench/audio_decode.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_audio bench_audio_file -j3 >/dev/null
bin=build/bench/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/bench_audio_file" make "$work" 20
mkdir -p "$work/long"
"$bin/bench_audio_file" make "$work/long" 200
for s in stereo.mp2 stereo.ac3 surround.ac3; do head -c 8192 "$work/long/$s" >"$work/tiny-$s"; done
TAVELOR_AUDIO_STREAMS="$work" "$bin/bench_audio" --benchmark_filter=none 2>&1 | grep "against ours" || true

python3 - "$bin" "$work" <<'PY'
import os, sys
sys.path.insert(0, "bench")
import rounds
bin, work = sys.argv[1], sys.argv[2]
env = {"TAVELOR_AUDIO_STREAMS": work}
out = os.path.join(work, "out.pcm")
def loop(stream, decoder):
    return rounds.GBench(os.path.join(bin, "bench_audio"), f"{stream}/{decoder}", env=env)
def cli(stream, path):
    options = ["-drc_scale", "0"] if stream.endswith(".ac3") else []
    options += ["-downmix", "stereo"] if stream.startswith("surround") else []
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1"] + options + \
        ["-i", path, "-ac", "2", "-f", "s16le", "-c:a", "pcm_s16le", out]
run = rounds.Runner("Audio decoding to stereo s16 (loop: 20 s, process: 200 s), one thread, ms")
for stream in ("stereo.mp2", "stereo.ac3", "surround.ac3"):
    ac3 = stream.endswith(".ac3")
    peers = [("libavcodec", loop(stream, "ffmpeg-downmix" if ac3 else "ffmpeg"))]
    if ac3:
        peers.append(("liba52", loop(stream, "liba52")))
    run.case(f"{stream}, loop", loop(stream, "ours"), peers)
for stream in ("stereo.mp2", "stereo.ac3", "surround.ac3"):
    path, tiny = os.path.join(work, "long", stream), os.path.join(work, "tiny-" + stream)
    ours = rounds.Process([os.path.join(bin, "bench_audio_file"), "ours", path, out],
                          [os.path.join(bin, "bench_audio_file"), "ours", tiny, out])
    run.case(f"{stream}, process", ours, [("ffmpeg CLI", rounds.Process(cli(stream, path), cli(stream, tiny)))])
run.print()
PY
