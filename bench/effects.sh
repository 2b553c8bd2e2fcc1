#!/usr/bin/env bash
# The picture effects and transitions on 1920 x 1080 32-bit pictures, one thread, at the SSE2 level
# (whose row runs the AVX2 forms of the kernels that have one, where the processor has AVX2):
#  - every one in milliseconds per frame and in frame copies (bench_effects, the fastest of 3
#    repetitions; goal: none above 10 frame copies);
#  - the kernels with a counterpart in OpenCV (scaling, tables, blends, mirrors), ours against it in
#    interleaved rounds (bench/rounds.py), loop against loop, each side the same fixed number of
#    frames a round (BENCH_FRAMES, default 30) after an untimed one: bench_effects' frame loop against
#    bench/effects_peers.py timing OpenCV on the same pictures into a picture made beforehand, in the
#    runner's own process (OpenCV's import and the pictures, seconds under load, paid once). OpenCV
#    uses every instruction set the processor has.
#   bench/effects.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_effects -j3 >/dev/null
./build/bench/bin/bench_effects --benchmark_repetitions=3 --benchmark_min_time=0.2 2>/dev/null | sed -n '/^Cost/,$p'

# Debian's OpenCV is for the system's Python.
/usr/bin/python3 - <<'PY'
import os, sys
sys.path.insert(0, "bench")
import effects_peers
import rounds
bench = "build/bench/bin/bench_effects"
frames = int(os.environ.get("BENCH_FRAMES", "30"))
def opencv(operation):
    return rounds.Call(lambda: effects_peers.frame_seconds(operation, frames))
run = rounds.Runner("Effects on a 1920 x 1080 frame, one thread, ms per frame")
for work, ours, operation, peer in (
        ("zoom in (scaling)", "Effect/1", "zoom", "OpenCV resize, bilinear"),
        ("darken (byte table)", "Effect/2", "darken", "OpenCV LUT"),
        ("fade (blend with black)", "Effect/9", "fade", "OpenCV convertScaleAbs"),
        ("mirror", "Effect/13", "mirror", "OpenCV flip"),
        ("upside down", "Effect/14", "upside-down", "OpenCV flip"),
        ("invert", "Effect/20", "invert", "OpenCV bitwise_not"),
        ("cross-fade (blend)", "Transition/20", "crossfade", "OpenCV addWeighted")):
    run.case(work, rounds.Loop([bench, "frames", str(frames), ours]), [(peer, opencv(operation))])
run.print()
PY
