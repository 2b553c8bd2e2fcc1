#!/usr/bin/python3
"""Face search against OpenCV 4.6's Haar detector, on the same pictures in one run.

Recall on pictures with known faces, false faces on pictures without, and time per megapixel for
libkallidor.so (SearchFace, through kallidor_search) and for OpenCV's CascadeClassifier with
haarcascade_frontalface_default.xml (detectMultiScale, scale factor 1.1, 3 neighbours, one thread).

usage: bench/kallidor/compare_faces.py [BUILD_DIR]   (default build/bench; build it with the bench
preset first: cmake --preset bench && cmake --build --preset bench)

Pictures, all from Debian's python3-skimage and none used to fit the levels:
  with faces:    astronaut (colour, one face marked by hand); a grey mosaic of LFW faces 70-99 of
                 skimage's lfw_subset (the levels are fitted on faces 0-69), each scaled to a size
                 from 36 to 150 pixels over a mid-grey ground;
  without faces: coffee, chelsea, rocket, motorcycle_left, motorcycle_right, color, hubble_deep_field,
                 retina (colour), phantom, microaneurysms (grey).
Colour pictures reach SearchFace as 4:4:4 YUV (full-range BT.601), grey ones as grey pictures;
OpenCV gets the luma of the same pixels. A found face matches a known one when its centre lies
inside the known box and its side is within half to twice the known side; each known face matches
once.
"""
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np
import skimage.data as data

CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"
DATA = os.path.dirname(data.__file__)
REPEATS = 3


def luma_chroma(rgb):
    rgb = rgb.astype(np.float64)
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    y = 0.299 * r + 0.587 * g + 0.114 * b
    u = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
    v = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
    return [np.clip(np.rint(p), 0, 255).astype(np.uint8) for p in (y, u, v)]


def lfw_mosaic():
    faces = np.load(os.path.join(DATA, "lfw_subset.npy"))[70:100]
    sizes = [36, 48, 60, 72, 90, 110, 130, 150]
    canvas = np.full((720, 1280), 128, np.uint8)
    truth = []
    x, y, row_h = 10, 10, 0
    for i, face in enumerate(faces):
        s = sizes[i % len(sizes)]
        if x + s > canvas.shape[1] - 10:
            x, y, row_h = 10, y + row_h + 20, 0
        if y + s > canvas.shape[0] - 10:
            break
        img = cv2.resize((face * 255).astype(np.uint8), (s, s), interpolation=cv2.INTER_LINEAR)
        canvas[y:y + s, x:x + s] = img
        truth.append((x, y, s, s))
        x += s + 24
        row_h = max(row_h, s)
    return canvas, truth


def pictures():
    """(name, rgb or None, grey, known faces or None for a picture without faces)."""
    out = [("astronaut", data.astronaut(), None, [(172, 62, 105, 105)])]
    mosaic, truth = lfw_mosaic()
    out.append(("lfw-mosaic", None, mosaic, truth))
    for name in ["coffee", "chelsea", "rocket", "motorcycle_left", "motorcycle_right", "color",
                 "hubble_deep_field", "retina", "phantom", "microaneurysms"]:
        path = os.path.join(DATA, name + ".png")
        if not os.path.exists(path):
            path = os.path.join(DATA, name + ".jpg")
        img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        if img.ndim == 2:
            out.append((name, None, img, []))
        else:
            out.append((name, cv2.cvtColor(img[..., :3], cv2.COLOR_BGR2RGB), None, []))
    return out


def score(found, truth):
    matched = set()
    hits = 0
    for (fx, fy, fw, fh) in found:
        cx, cy = fx + fw / 2, fy + fh / 2
        for i, (tx, ty, tw, th) in enumerate(truth):
            if i in matched:
                continue
            if tx <= cx < tx + tw and ty <= cy < ty + th and 0.5 * tw <= fw <= 2 * tw:
                matched.add(i)
                hits += 1
                break
    return hits, len(found) - hits


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    library = os.path.join(build, "bin", "libkallidor.so")
    program = os.path.join(build, "bin", "kallidor_search")
    cv2.setNumThreads(1)
    cascade = cv2.CascadeClassifier(CASCADE)
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        items = pictures()
        for name, rgb, grey, truth in items:
            path = os.path.join(tmp, name + ".yuv")
            with open(path, "wb") as f:
                if rgb is not None:
                    y, u, v = luma_chroma(rgb)
                    f.write(b"%d %d 24\n" % (y.shape[1], y.shape[0]))
                    f.write(y.tobytes() + u.tobytes() + v.tobytes())
                else:
                    y = grey
                    f.write(b"%d %d 8\n" % (y.shape[1], y.shape[0]))
                    f.write(y.tobytes())
            files.append((path, name, y, truth))
        result = subprocess.run([program, library, str(REPEATS)] + [p for p, *_ in files],
                                check=True, capture_output=True, text=True).stdout.split("\n")
        ours = {}
        for line in result:
            if not line.strip():
                continue
            parts = line.split()
            n = int(parts[1])
            rects = [tuple(int(v) for v in parts[3 + 4 * i:7 + 4 * i]) for i in range(n)]
            ours[parts[0]] = (rects, float(parts[2]))
        for path, name, y, truth in files:
            cascade.detectMultiScale(y, 1.1, 3)
            start = time.perf_counter()
            for _ in range(REPEATS):
                theirs = cascade.detectMultiScale(y, 1.1, 3)
            cv_ms = (time.perf_counter() - start) * 1000 / REPEATS
            theirs = [tuple(int(v) for v in r) for r in theirs]
            rows.append((name, y.shape[1] * y.shape[0] / 1e6, truth, ours[path], (theirs, cv_ms)))

    print("%-18s %6s %6s | %-22s | %-22s" % ("picture", "MP", "faces", "Kallidor hit/false ms", "OpenCV hit/false ms"))
    totals = {"k": [0, 0, 0, 0.0], "o": [0, 0, 0, 0.0]}
    known = 0
    megapixels = 0.0
    for name, mp, truth, (k_rects, k_ms), (o_rects, o_ms) in rows:
        kh, kf = score(k_rects, truth)
        oh, of = score(o_rects, truth)
        print("%-18s %6.2f %6d | %4d %5d %10.1f | %4d %5d %10.1f" % (name, mp, len(truth), kh, kf, k_ms, oh, of, o_ms))
        known += len(truth)
        megapixels += mp
        for key, hits, false, ms in (("k", kh, kf, k_ms), ("o", oh, of, o_ms)):
            totals[key][0] += hits
            if truth:
                totals[key][1] += false   # extra detections on pictures with faces
            else:
                totals[key][2] += false   # false faces on pictures without faces
            totals[key][3] += ms
    print()
    for key, label in (("k", "Kallidor"), ("o", "OpenCV 4.6 Haar")):
        hits, extra, false, ms = totals[key]
        print("%-16s recall %d/%d = %.3f; false faces on pictures without faces %d (plus %d extra on pictures "
              "with faces); %.1f ms per megapixel" % (label, hits, known, hits / known, false, extra, ms / megapixels))


if __name__ == "__main__":
    main()
