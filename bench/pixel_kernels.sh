#!/usr/bin/env bash
# The pixel kernels against FFmpeg's libswscale, one thread, loop against loop (bench_pixel_kernels),
# ours and libswscale in interleaved rounds (bench/rounds.py): our kernels at the SSE2 and plain
# levels against libswscale with all its SIMD and held to SSE2, and the YUV kernel's AVX2 code
# against libswscale with all its SIMD; the YUV kernel also against libyuv, which a program
# converting YUV to RGB alone would pick.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_pixel_kernels -j3 >/dev/null
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_pixel_kernels"
run = rounds.Runner("Pixel kernels, one thread, ms")
for kernel, sizes in (("Yuv420ToBgrx32", ("720x576", "1920x1080")), ("AreaReduce", ("160x120", "1024x768"))):
    for size in sizes:
        w, h = size.split("x")
        side = lambda level: rounds.GBench(bench, f"{kernel}/w:{w}/h:{h}/level:{level}")
        peers = [("libswscale, all its SIMD", side(-1)), ("libswscale, SSE2", side(-2))]
        what = "YUV 4:2:0 to 32-bit" if kernel == "Yuv420ToBgrx32" else "area reduce 4000x3000 to"
        if kernel == "Yuv420ToBgrx32":
            # The table's SSE2 slot runs AVX2 code where the processor has it; level 1 holds it to SSE2.
            run.case(f"{what} {size}, ours AVX2", side(3), peers[:1] + [("libyuv, all its SIMD", side(-3))])
        run.case(f"{what} {size}, ours SSE2", side(1), peers)
        run.case(f"{what} {size}, ours plain", side(0), peers)
run.print()
PY
