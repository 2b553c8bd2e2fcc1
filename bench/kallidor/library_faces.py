#!/usr/bin/env python3
"""How the library files pictures by their faces, against OpenCV's frontal Haar cascade on the same
pixels.

Each JPEG goes through kallidor_file_faces: decoded by the library's JPEG codec fitted into the
analysis box as the import decodes it, searched with libkallidor.so's SearchFace; one face files it
under One Face, more under Two or More Faces. OpenCV's cascade (haarcascade_frontalface_default,
scale factor 1.1, 3 neighbours) gets the luma of that same analysis picture. "raw" is our cascade
alone on that luma (kallidor_search on the grey picture: no skin-colour test).

Sets (each given by a folder; several may be given at once):
  --face-free FOLDER  the pictures without people of face-free-held-out.txt under FOLDER (flower and
                      weather photographs); every face is a false face
  --portraits FOLDER  the held-out Congress portraits (portraits-held-out.txt) under FOLDER, one
                      face each, with scikit-image's astronaut and matplotlib's Grace Hopper
Pictures are split into a tuning and a held-out half by a CRC-32 of their name (even: tuning), so
that a setting chosen on one half is measured on the other.

usage: /usr/bin/python3 bench/kallidor/library_faces.py [BUILD] --face-free FOLDER --portraits FOLDER
"""
import argparse
import os
import subprocess
import sys
import tempfile
import zlib

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare_faces  # noqa: E402  (its lists, portrait rule and scoring)

CASCADE = compare_faces.CASCADE
CHUNK = 200


def half(name):
    """The half of a picture, by its name (a relit portrait goes with its portrait)."""
    name = name.split(" (")[0]
    return "tuning" if zlib.crc32(name.encode()) % 2 == 0 else "held-out"


def light(name):
    return name.split(" (")[1][:-1] if " (" in name else "as taken"


def listed(path):
    with open(path) as f:
        return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]


def face_free(folder):
    return [(name, os.path.join(folder, name), None) for name in listed(compare_faces.FACE_FREE_LIST)]


def portraits(folder, tmp, lights):
    out = [(name, os.path.join(folder, name), "congress") for name in listed(compare_faces.PORTRAIT_LISTS["held-out"])]
    if lights:
        # The same portraits under cold, warm and dim light (compare_faces.LIGHTS), saved again as JPEG.
        for name, path, truth in list(out):
            rgb = cv2.cvtColor(cv2.imread(path), cv2.COLOR_BGR2RGB)
            for light, illuminant, exposure in compare_faces.LIGHTS[1:]:
                relit = os.path.join(tmp, "%s-%s.jpg" % (light, name[:-4]))
                cv2.imwrite(relit, cv2.cvtColor(compare_faces.relight(rgb, illuminant, exposure), cv2.COLOR_RGB2BGR),
                            [cv2.IMWRITE_JPEG_QUALITY, 95])
                out.append(("%s (%s)" % (name, light), relit, truth))
    # Two colour portraits of another kind, as JPEG files, since the library analyses JPEG pictures.
    import skimage.data
    astronaut = os.path.join(tmp, "astronaut.jpg")
    cv2.imwrite(astronaut, cv2.cvtColor(skimage.data.astronaut(), cv2.COLOR_RGB2BGR), [cv2.IMWRITE_JPEG_QUALITY, 95])
    out.append(("astronaut", astronaut, (172, 62, 105, 105)))
    hopper = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"
    if os.path.exists(hopper):
        out.append(("grace_hopper", hopper, (170, 130, 200, 230)))   # 512 x 600: the face, by eye
    return out


def run_ours(build, items, tmp):
    """name -> [width, height, library rects, raw rects, luma, the YUV planes when faces were found],
    or None when the library would not analyse the file (not a colour JPEG)."""
    program = os.path.join(build, "bin", "kallidor_file_faces")
    search = os.path.join(build, "bin", "kallidor_search")
    library = os.path.join(build, "bin", "libkallidor.so")
    results = {}
    for start in range(0, len(items), CHUNK):
        chunk = items[start:start + CHUNK]
        lines = subprocess.run([program, library, tmp] + [path for _, path, _ in chunk], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        greys = []
        for i, ((name, path, _), line) in enumerate(zip(chunk, lines)):
            # "path width height faces x y w h ...", the path as given
            w, h, count, *nums = (int(v) for v in line[len(path) + 1:].split())
            if count < 0:
                results[name] = None
                continue
            rects = [tuple(nums[j:j + 4]) for j in range(0, len(nums), 4)]
            planes = np.fromfile(os.path.join(tmp, "%d.yuv" % i), np.uint8)
            luma = planes[:w * h].reshape(h, w)
            grey = os.path.join(tmp, "%d.grey" % i)
            with open(grey, "wb") as f:
                f.write(b"%d %d 8\n" % (w, h))
                f.write(luma.tobytes())
            greys.append((name, grey))
            results[name] = [w, h, rects, None, luma, planes if rects else None]
        if greys:
            out = subprocess.run([search, library, "1"] + [g for _, g in greys], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
            for (name, _), line in zip(greys, out):
                f = line.split()
                nums = [int(v) for v in f[3:]]
                results[name][3] = [tuple(nums[j:j + 4]) for j in range(0, len(nums), 4)]
    return results


def table(title, rows):
    print("\n" + title)
    print("| half | pictures | ours (library): faces | pictures filed with faces | ours raw (grey): faces | OpenCV: faces | pictures OpenCV finds faces in |")
    print("|---|---|---|---|---|---|---|")
    for which in ("tuning", "held-out", "all"):
        sel = [r for r in rows if which == "all" or r[1] == which]
        n = len(sel)
        if not n:
            continue
        lib = sum(len(r[2]) for r in sel)
        lib_pics = sum(1 for r in sel if r[2])
        raw = sum(len(r[3]) for r in sel)
        cv = sum(len(r[4]) for r in sel)
        cv_pics = sum(1 for r in sel if r[4])
        print("| %s | %d | %d (%.3f a picture) | %d (%.1f %%) | %d (%.3f) | %d (%.3f) | %d (%.1f %%) |"
              % (which, n, lib, lib / n, lib_pics, 100 * lib_pics / n, raw, raw / n, cv, cv / n, cv_pics,
                 100 * cv_pics / n))


def portrait_table(rows, truths):
    print("\nPortraits, one face each: exactly the face found (one face, filed as One Face), a wrong count or box"
          " (the face and more, or a box beside it), no face")
    print("| light | half | portraits | ours (library): exactly the face | wrong | none"
          " | ours raw (grey): exactly the face | wrong | none | OpenCV: exactly the face | wrong | none |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    lights = [l for l, _, _ in compare_faces.LIGHTS if any(light(r[0]) == l for r in rows)]
    groups = [(l, w) for l in lights + (["all"] if len(lights) > 1 else []) for w in ("tuning", "held-out", "all")]
    for lit, which in groups:
        sel = [r for r in rows if which in ("all", r[1]) and lit in ("all", light(r[0]))]
        if not sel:
            continue
        counts = [0] * 9
        for name, _, lib, raw, cv, _ in sel:
            for k, rects in ((0, lib), (3, raw), (6, cv)):
                hits, extra = compare_faces.score(rects, [truths[name]])
                counts[k + (0 if hits and not extra else 1 if rects else 2)] += 1
        print("| %s | %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |" % ((lit, which, len(sel)) + tuple(counts)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/bench")
    parser.add_argument("--face-free")
    parser.add_argument("--portraits")
    parser.add_argument("--lights", action="store_true", help="the portraits also under cold, warm and dim light")
    parser.add_argument("--list-false", action="store_true", help="name the pictures with false faces")
    args = parser.parse_args()
    cascade = cv2.CascadeClassifier(CASCADE)
    cv2.setNumThreads(1)
    with tempfile.TemporaryDirectory() as tmp:
        if args.face_free:
            items = face_free(args.face_free)
            res = run_ours(args.build, items, tmp)
            rows = []
            skipped = 0
            for name, _, _ in items:
                r = res[name]
                if r is None:
                    skipped += 1
                    continue
                cv = list(cascade.detectMultiScale(r[4], 1.1, 3))
                rows.append((name, half(name), r[2], r[3], cv))
                if args.list_false and (r[2] or cv):
                    print("false: %s %s ours=%s opencv=%s" % (half(name), name, r[2], [tuple(c) for c in cv]))
            table("Pictures without people (%d; %d not colour JPEG, not analysed by the library)"
                  % (len(rows), skipped), rows)
        if args.portraits:
            items = portraits(args.portraits, tmp, args.lights)
            res = run_ours(args.build, items, tmp)
            rows, truths = [], {}
            for name, _, truth in items:
                r = res[name]
                if r is None:
                    continue
                w, h = r[0], r[1]
                truths[name] = compare_faces.portrait_face(w, h) if truth == "congress" else truth
                cv = [tuple(c) for c in cascade.detectMultiScale(r[4], 1.1, 3)]
                rows.append((name, half(name), r[2], r[3], cv, (w, h)))
                if args.list_false and len(r[2]) != 1:
                    print("portrait: %s %s %dx%d ours=%s opencv=%s" % (half(name), name, w, h, r[2], cv))
            portrait_table(rows, truths)


if __name__ == "__main__":
    main()
