"""OpenCV doing the work of one picture effect or transition on the pictures bench_effects uses (1920 x
1080, 4 bytes a pixel, into a picture made beforehand), one thread, a fixed number of frames after a
first untimed one: prints the seconds one frame took (the mean over FRAMES, default 30).
    /usr/bin/python3 bench/effects_peers.py OPERATION [FRAMES]
bench/effects.sh imports it and calls frame_seconds in its runner's process instead, so that OpenCV's
and the pictures' start-up (seconds under load) is paid once and not once a round.
OPERATION: zoom (the middle of the zoom in: the inset rectangle enlarged, bilinear), darken (a table
per byte), fade (towards black, a scale per byte), mirror, upside-down, invert, crossfade (two
pictures weighted)."""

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


_pictures = []


def frame_seconds(name, frames):
    """The seconds a frame of the operation took, the mean over `frames` after one untimed frame."""
    cv2.setNumThreads(1)
    if not _pictures:
        _pictures.extend((picture(1), picture(2), np.zeros((H, W, 4), np.uint8)))
    run = operation(name, *_pictures)
    run()
    start = time.perf_counter()
    for _ in range(frames):
        run()
    return (time.perf_counter() - start) / frames


if __name__ == "__main__":
    print(f"{frame_seconds(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 30):.9f}")
