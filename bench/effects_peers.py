"""OpenCV doing the work of one picture effect or transition on the pictures bench_effects uses (1920 x
1080, 4 bytes a pixel, into a picture made beforehand), one thread, in a loop timed here: prints the
seconds one frame took (the mean over at least BENCH_MIN_TIME seconds, default 0.3).
    python3 bench/effects_peers.py OPERATION
OPERATION: zoom (the middle of the zoom in: the inset rectangle enlarged, bilinear), darken (a table
per byte), fade (towards black, a scale per byte), mirror, upside-down, invert, crossfade (two
pictures weighted)."""

import os
import sys
import time

import cv2
import numpy as np

W, H = 1920, 1080
PROGRESS = 30000 / 65536  # the benchmark's middle frame


def picture(seed):
    # Smooth content with some noise, as bench_effects makes it.
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:H, 0:W]
    p = np.zeros((H, W, 4), np.uint8)
    p[..., 0] = (x // 8 + rng.integers(0, 16, (H, W))) & 255
    p[..., 1] = (y // 5 + rng.integers(0, 16, (H, W))) & 255
    p[..., 2] = ((x + y) // 12) & 255
    return p


def operation(name, a, b, out):
    if name == "zoom":
        # The inset rectangle, rounded to whole pixels (a view, not a copy), enlarged bilinearly.
        dx, dy = round(PROGRESS * (W >> 3)), round(PROGRESS * (H >> 3))
        inset = a[dy:H - dy, dx:W - dx]
        return lambda: cv2.resize(inset, (W, H), dst=out, interpolation=cv2.INTER_LINEAR)
    if name == "darken":
        table = np.minimum(255, (np.arange(256) * ((80 << 16) // 100)) >> 16).astype(np.uint8)
        return lambda: cv2.LUT(a, table, dst=out)
    if name == "fade":
        return lambda: cv2.convertScaleAbs(a, dst=out, alpha=1 - PROGRESS)
    if name == "mirror":
        return lambda: cv2.flip(a, 1, dst=out)
    if name == "upside-down":
        return lambda: cv2.flip(a, 0, dst=out)
    if name == "invert":
        return lambda: cv2.bitwise_not(a, dst=out)
    if name == "crossfade":
        return lambda: cv2.addWeighted(a, 1 - PROGRESS, b, PROGRESS, 0, dst=out)
    sys.exit(f"unknown operation {name}")


def main():
    cv2.setNumThreads(1)
    a, b, out = picture(1), picture(2), np.zeros((H, W, 4), np.uint8)
    run = operation(sys.argv[1], a, b, out)
    run()
    least = float(os.environ.get("BENCH_MIN_TIME", "0.3"))
    frames, start = 0, time.perf_counter()
    while True:
        run()
        frames += 1
        took = time.perf_counter() - start
        if took >= least:
            break
    print(f"{took / frames:.9f}")


main()
