#!/usr/bin/python3
"""Face search against OpenCV 4.6's Haar detector, both fed the same pixels, in one run.

Recall on pictures with known faces, false faces on pictures without, and time per megapixel for
libkallidor.so (SearchFace, through kallidor_search, loop against loop: each call timed in the
process, start-up excluded) and for OpenCV's CascadeClassifier with haarcascade_frontalface_default.xml
(detectMultiScale, scale factor 1.1, 3 neighbours, one thread, timed the same way); the closing
table times the two over the colour pictures in interleaved rounds (bench/rounds.py). Both are timed by
the processor time of their process, not the wall clock: on a shared machine the other work slows
the wall clock of whichever detector happens to run beside it, and the two do not run at once.

usage: bench/kallidor/compare_faces.py [BUILD_DIR] [--photos DIR] [--face-free DIR]
                                      [--fairface DIR [--fairface-split SPLIT]]
                                      [--portraits DIR [--portraits-split SPLIT]] [--repeats N]
                                      [--no-people DIR [--no-people-split SPLIT]] [--colour-only]
                                      [--speed]
  BUILD_DIR: default build/bench (cmake --preset bench && cmake --build --preset bench)
  --photos DIR: the held-out photographs below, as fetched (they are not in the repository)
  --face-free DIR: the folder of fetched pictures (flowers/..., weather/...) that holds the
      held-out pictures without faces listed in bench/kallidor/face-free-held-out.txt
  --fairface DIR: a folder laid out as FairFace publishes its crops with a margin of 1.25 (below):
      fairface_label_val.csv and/or fairface_label_train.csv, and the pictures they name (val/N.jpg,
      train/N.jpg); rows whose picture is absent are counted and skipped, so a partial copy serves
  --fairface-split SPLIT: held-out (default; the only split whose figures count), fitting or all
  --portraits DIR: the folder of the 225 x 275 official portraits of members of the US Congress
      (below) that holds the pictures named in the split's list
  --portraits-split SPLIT: held-out (default), fitting or all
  --repeats N: timed calls per picture and detector (default 3)
  --speed: only the closing table (the interleaved rounds), as bench/face_search.sh runs it
  --no-people DIR: Tux Paint's stamps (/usr/share/tuxpaint/stamps, tuxpaint-stamps-default) less
      the folders that may show people: pictures without faces, fitted into 512 x 512 as the
      library analyses a picture it files by its faces
  --no-people-split SPLIT: held-out (default), tuning (the only half thresholds may be chosen on)
      or all; the half is fixed by a checksum of the picture's path
  --colour-only: the colour run alone, without the grey run and the closing table

Every picture is run twice: in colour (ours gets the picture as 4:4:4 YUV, full-range BT.601, and
tests skin colour; OpenCV gets the same RGB pixels and makes its own grey of them) and as grey
(both get the same grey picture; ours then skips the colour test). The two are reported apart.

Pictures, none used in choosing the face levels or the skin-colour test:
  held-out photographs (--photos): five photographs from Unsplash (Unsplash licence), faces of
      several skin tones, indoors and out, scaled so that the longer side is 800 pixels; each also
      under cold light (10000 K), warm light (3000 K) and dim light (a third of the exposure); the
      faces were marked by hand on the 800-pixel pictures;
  benchmark set (from Debian's python3-skimage; it served in choosing among earlier level sets):
      astronaut (colour, one face), a grey mosaic of LFW faces 70-99 (the levels are fitted on
      faces 0-69) and, without faces, coffee, chelsea, rocket, motorcycle_left, motorcycle_right,
      color, hubble_deep_field, retina, phantom, microaneurysms;
  without faces, held out from the levels (Debian's tuxpaint-data): cliff, jellyfish, sheep,
      sun_behind_leaves;
  held-out pictures without faces (--face-free): the weather photographs and flower photographs
      listed in face-free-held-out.txt (sources and licences there), scaled as the photographs are;
  FairFace (--fairface; K. Karkkainen and J. Joo, CC BY 4.0): faces from Flickr and news pictures,
      balanced over seven race groups, ages and genders, in and out of doors, each cut around its face
      by dlib's get_face_chip with padding 1.25. The held-out split is the validation pictures with an
      odd number; the training pictures and the even validation pictures are the fitting split, the
      only FairFace pictures anything may be fitted or chosen on. Each picture holds one known face:
      get_face_chip maps dlib's mean landmark shape (brows to mouth) onto the centred square of side
      S/3.5 of an S-pixel crop; OpenCV's boxes on such crops (cut by libdlib 19.24 from astronaut,
      Grace Hopper and the held-out photographs) are centred on it within 3 % of S and 1.1 to 1.5
      times S/3 wide, so the known box is the centred square of side S/3. Other faces in the margin
      are real faces the labels do not list: they count as extra, not as false faces. Recall is
      reported per race group and in all;
  portraits (--portraits): official photographs of members of the US Congress (unitedstates/images,
      public domain), 225 x 275, head and shoulders in front of a plain ground, one face each. The
      split is fixed by the file name alone (portraits-held-out.txt here, the fitting list in
      Data/Kallidor/portraits-fitting.txt). The face is the one detection whose centre lies in the
      box of 0.3 to 0.7 of the picture's width and 0.2 to 0.6 of its height and whose side is half
      to twice the face's width, taken as half the picture's (on a 225-pixel portrait the face is
      about 100 to 115 pixels wide, its centre near the middle, two fifths down); any other
      detection is an extra, not a false face. Ours reports the largest window that passes, up to
      216 pixels on these pictures, a box over head and shoulders whose core is the face.
A found face matches a known one when its centre lies inside the known box and its side is within
half to twice the known side, or within the stated range where a set states one (the same rule for
both detectors and every set; on a FairFace crop it
rejects a window on one eye and one holding the whole head and shoulders); each known face matches
once.
"""
import os
import subprocess
import sys
import tempfile
import time

import argparse
import zlib
import csv

import cv2
import numpy as np
import skimage.data as data

CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"
DATA = os.path.dirname(data.__file__)
REPEATS = 3
TUXPAINT = "/usr/share/tuxpaint/templates"

# The held-out photographs: file, source, faces (x, y, w, h on the picture scaled to 800 pixels).
PHOTOS = [
    ("02_woman.jpg", "unsplash.com/photos/IF9TK5Uy-KI", [(200, 335, 223, 223)]),
    ("03_woman.jpg", "unsplash.com/photos/xmSWVeGEnJw", [(118, 295, 190, 190)]),
    ("04_man.jpg", "unsplash.com/photos/N2IJ31xZ_ks", [(120, 250, 280, 280)]),
    ("05_athlete.jpg", "unsplash.com/photos/r-krWscXjvQ", [(198, 165, 68, 68)]),
    ("07_students.jpg", "unsplash.com/photos/iQPr1XkF5F0",
     [(452, 40, 72, 72), (278, 205, 62, 62), (198, 182, 60, 60)]),
]
# Colours of a white surface under each light (sRGB, from the black-body locus), relative to
# daylight at 6500 K, applied at 0.6 strength as a camera's partial white balance would leave them;
# exposure scales linear light.
LIGHTS = [("as taken", (1.0, 0.976, 1.0), 1.0), ("cold", (0.79, 0.85, 1.0), 1.0),
          ("warm", (1.0, 0.706, 0.424), 1.0), ("dim", (1.0, 0.976, 1.0), 1 / 3)]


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


def relight(rgb, illuminant, exposure):
    gain = (np.array(illuminant) / np.array(LIGHTS[0][1])) ** 0.6 * exposure
    linear = (rgb.astype(np.float64) / 255.0) ** 2.2 * gain
    return np.clip(np.rint(np.clip(linear, 0, 1) ** (1 / 2.2) * 255), 0, 255).astype(np.uint8)


def photographs(folder):
    """(name, set, rgb, known faces) of the held-out photographs under each light."""
    out = []
    for file, _, faces in PHOTOS:
        bgr = cv2.imread(os.path.join(folder, file))
        if bgr is None:
            sys.exit("missing %s in %s" % (file, folder))
        scale = 800 / max(bgr.shape[:2])
        rgb = cv2.cvtColor(cv2.resize(bgr, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA),
                           cv2.COLOR_BGR2RGB)
        for light, illuminant, exposure in LIGHTS:
            out.append(("%s (%s)" % (file[:-4], light), "photos", relight(rgb, illuminant, exposure), faces))
    return out


def benchmark_set():
    """(name, set, rgb or grey, known faces) of the skimage pictures and the tuxpaint ones."""
    out = [("astronaut", "bench", data.astronaut(), [(172, 62, 105, 105)])]
    mosaic, truth = lfw_mosaic()
    out.append(("lfw-mosaic", "bench", mosaic, truth))
    for name in ["coffee", "chelsea", "rocket", "motorcycle_left", "motorcycle_right", "color",
                 "hubble_deep_field", "retina", "phantom", "microaneurysms"]:
        path = os.path.join(DATA, name + ".png")
        if not os.path.exists(path):
            path = os.path.join(DATA, name + ".jpg")
        img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        rgb = img if img.ndim == 2 else cv2.cvtColor(img[..., :3], cv2.COLOR_BGR2RGB)
        out.append((name, "bench", rgb, []))
    for name in ["cliff", "jellyfish", "sheep", "sun_behind_leaves"]:
        bgr = cv2.imread(os.path.join(TUXPAINT, name + ".jpg"))
        if bgr is None:
            continue
        scale = min(1.0, 800 / max(bgr.shape[:2]))
        bgr = cv2.resize(bgr, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
        out.append((name, "no faces", cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB), []))
    return out


FACE_FREE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "face-free-held-out.txt")


def face_free(folder):
    """(name, set, rgb, no faces) of the held-out pictures without faces."""
    out = []
    with open(FACE_FREE_LIST) as f:
        names = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
    for name in names:
        bgr = cv2.imread(os.path.join(folder, name))
        if bgr is None:
            sys.exit("missing %s in %s" % (name, folder))
        scale = min(1.0, 800 / max(bgr.shape[:2]))
        bgr = cv2.resize(bgr, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
        out.append((name, "face-free", cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB), []))
    return out


# Tux Paint's stamps (Debian's tuxpaint-stamps-default, GPL-2+): photographs and drawings of
# animals, food, plants, household things, buildings, vehicles and symbols on a transparent ground.
# The folders that may show people are left out.
STAMPS_WITH_PEOPLE = ("people", "cartoon", "sports", "clothes", "hobbies", "medical", "military")
# The library looks for faces in the picture fitted into 512 x 512 (CFaceStore::kAnalysisSide).
ANALYSIS_SIDE = 512


def no_people(folder, split):
    """(name, set, rgb, no faces) of every stamp without people, flattened on white and fitted into
    the library's analysis size; the split by a checksum of the path: even tuning, odd held out."""
    out = []
    for root, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if d not in STAMPS_WITH_PEOPLE)
        for file in sorted(files):
            if not file.lower().endswith((".png", ".jpg")):
                continue
            relative = os.path.relpath(os.path.join(root, file), folder)
            half = "tuning" if zlib.crc32(relative.encode()) % 2 == 0 else "held-out"
            if split != "all" and half != split:
                continue
            img = cv2.imread(os.path.join(root, file), cv2.IMREAD_UNCHANGED)
            if img is None or img.ndim != 3 or min(img.shape[:2]) < 24:
                continue
            if img.shape[2] == 4:
                alpha = img[..., 3:4].astype(np.float64) / 255
                img = np.rint(img[..., :3] * alpha + 255 * (1 - alpha)).astype(np.uint8)
            scale = min(1.0, ANALYSIS_SIDE / max(img.shape[:2]))
            img = cv2.resize(img, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
            out.append((relative, "no people (%s)" % half, cv2.cvtColor(img, cv2.COLOR_BGR2RGB), []))
    return out


FAIRFACE_LABELS = ("fairface_label_train.csv", "fairface_label_val.csv")


def fairface_split(file):
    """'held-out' or 'fitting' for a FairFace picture named as in its label files (val/N.jpg, train/N.jpg)."""
    folder, _, name = file.partition("/")
    number = name.split(".")[0]
    if folder not in ("train", "val") or not number.isdigit():
        raise ValueError("not a FairFace picture name: %r" % file)
    return "held-out" if folder == "val" and int(number) % 2 == 1 else "fitting"


def fairface(folder, split):
    """(name, set, rgb, known face) of the FairFace crops of the split present in folder."""
    rows = []
    for labels in FAIRFACE_LABELS:
        path = os.path.join(folder, labels)
        if not os.path.exists(path):
            continue
        with open(path, newline="") as f:
            reader = csv.DictReader(f)
            if not {"file", "race"} <= set(reader.fieldnames or ()):
                sys.exit("%s: no file and race columns" % path)
            rows += [(r["file"], r["race"]) for r in reader if split == "all" or fairface_split(r["file"]) == split]
    if not rows:
        sys.exit("no FairFace label file (%s) in %s, or none of its rows in the %s split"
                 % (" or ".join(FAIRFACE_LABELS), folder, split))
    out, missing = [], 0
    for file, race in rows:
        path = os.path.join(folder, file)
        if not os.path.exists(path):
            missing += 1
            continue
        bgr = cv2.imread(path)
        if bgr is None:
            sys.exit("cannot read %s" % path)
        scale = min(1.0, 800 / max(bgr.shape[:2]))
        bgr = cv2.resize(bgr, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
        h, w = bgr.shape[:2]
        side = round(min(h, w) / 3)
        box = ((w - side) // 2, (h - side) // 2, side, side)
        out.append((file, "FairFace " + race, cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB), [box]))
    print("FairFace %s split: %d pictures, %d listed but absent from %s" % (split, len(out), missing, folder))
    if not out:
        sys.exit("none of the listed FairFace pictures is in %s" % folder)
    return out


PORTRAIT_LISTS = {"held-out": os.path.join(os.path.dirname(os.path.abspath(__file__)), "portraits-held-out.txt"),
                  "fitting": os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Data",
                                          "Kallidor", "portraits-fitting.txt")}


def portrait_face(width, height):
    """The known face of a one-face portrait: where its centre may lie, and the range of its side."""
    return (0.3 * width, 0.2 * height, 0.4 * width, 0.4 * height, 0.25 * width, 1.0 * width)


def portraits(folder, split):
    """(name, set, rgb, known face) of the portraits of the split."""
    names = []
    for which in (("held-out", "fitting") if split == "all" else (split,)):
        with open(PORTRAIT_LISTS[which]) as f:
            names += [(line.strip(), which) for line in f if line.strip() and not line.startswith("#")]
    out = []
    for name, which in names:
        bgr = cv2.imread(os.path.join(folder, name))
        if bgr is None:
            sys.exit("missing %s in %s" % (name, folder))
        h, w = bgr.shape[:2]
        out.append((name, "portraits " + which, cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB), [portrait_face(w, h)]))
    return out


def score(found, truth):
    """Hits and extras; a known face is (x, y, w, h) with its side from half to twice w, or
    (x, y, w, h, least side, largest side)."""
    matched = set()
    hits = 0
    for (fx, fy, fw, fh) in found:
        cx, cy = fx + fw / 2, fy + fh / 2
        for i, known in enumerate(truth):
            if i in matched:
                continue
            tx, ty, tw, th = known[:4]
            low, high = known[4:6] if len(known) == 6 else (0.5 * tw, 2 * tw)
            if tx <= cx < tx + tw and ty <= cy < ty + th and low <= fw <= high:
                matched.add(i)
                hits += 1
                break
    return hits, len(found) - hits


HERE = os.path.dirname(os.path.abspath(__file__))


def skin_mask(rgb):
    """The library's skin-colour test of every pixel: calibrate_skin.py's bounds, moved by the shifts
    SkinColour.cpp holds."""
    sys.path.insert(0, os.path.join(HERE, "..", "..", "Tools", "kallidor"))
    import calibrate_skin
    import re
    source = open(os.path.join(HERE, "..", "..", "Components", "Kallidor", "SkinColour.cpp")).read()
    shift = [int(v) for name in ("kDarkShift", "kBrightShift")
             for v in re.search(name + r"\[9\] = \{([^}]*)\}", source).group(1).split(",")]
    y, u, v = (p.astype(np.int64).reshape(-1) for p in luma_chroma(rgb))
    return np.all(calibrate_skin.slacks(y, u, v) <= np.array(shift), 1).reshape(rgb.shape[:2])


def skin_pass(items, rows):
    """Per set with known faces: of OpenCV's windows that match a known face in the colour run, how
    many hold the share of skin-coloured pixels ours needs before its cascade looks at a window."""
    pixels = {name: p for name, _, p, _ in items}
    counts = {}
    for name, group, _, truth, _, (o_rects, _) in rows:
        if not truth:
            continue
        mask = None
        for rect in o_rects:
            if score([rect], truth)[0] == 0:
                continue
            if mask is None:
                mask = skin_mask(pixels[name])
            x, y, w, h = rect
            c = counts.setdefault(group, [0, 0])
            c[0] += int(mask[y:y + h, x:x + w].sum() >= w * h // 2)
            c[1] += 1
    for group, (passed, total) in counts.items():
        print("  %-24s skin-colour test: %d of %d face windows (OpenCV's matches) pass, %.1f %%"
              % (group, passed, total, 100.0 * passed / total))


def write_picture(path, pixels, colour):
    """The file kallidor_search reads; answers what OpenCV gets: the same RGB pixels as BGR, or the
    same grey picture."""
    with open(path, "wb") as f:
        if colour:
            y, u, v = luma_chroma(pixels)
            f.write(b"%d %d 24\n" % (y.shape[1], y.shape[0]))
            f.write(y.tobytes() + u.tobytes() + v.tobytes())
            return cv2.cvtColor(pixels, cv2.COLOR_RGB2BGR)
        grey = pixels if pixels.ndim == 2 else luma_chroma(pixels)[0]
        f.write(b"%d %d 8\n" % (grey.shape[1], grey.shape[0]))
        f.write(grey.tobytes())
        return grey


def inputs(items, colour, tmp):
    files = []
    for i, (name, group, pixels, truth) in enumerate(items):
        if colour and pixels.ndim == 2:
            continue   # a grey picture has no colour run
        path = os.path.join(tmp, "%d-%s.yuv" % (i, "c" if colour else "g"))
        theirs_input = write_picture(path, pixels, colour)
        files.append((path, name, group, theirs_input, truth))
    return files


def run(items, colour, program, library, cascade, tmp, repeats):
    files = inputs(items, colour, tmp)
    result = subprocess.run([program, library, str(repeats)] + [f[0] for f in files],
                            check=True, capture_output=True, text=True).stdout.split("\n")
    ours = {}
    for line in result:
        if not line.strip():
            continue
        parts = line.split()
        n = int(parts[1])
        ours[parts[0]] = ([tuple(int(v) for v in parts[3 + 4 * i:7 + 4 * i]) for i in range(n)], float(parts[2]))
    rows = []
    for path, name, group, theirs_input, truth in files:
        cascade.detectMultiScale(theirs_input, 1.1, 3)
        start = time.process_time()
        for _ in range(repeats):
            theirs = cascade.detectMultiScale(theirs_input, 1.1, 3)
        cv_ms = (time.process_time() - start) * 1000 / repeats
        theirs = [tuple(int(v) for v in r) for r in theirs]
        mp = theirs_input.shape[1] * theirs_input.shape[0] / 1e6
        rows.append((name, group, mp, truth, ours[path], (theirs, cv_ms)))
    return rows


def speed(items, program, library, cascade, tmp):
    """Both detectors over the same colour pictures in interleaved rounds (bench/rounds.py), each
    timed by its own processor time, in milliseconds per megapixel."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    import rounds
    files = inputs(items, True, tmp)
    megapixels = sum(f[3].shape[0] * f[3].shape[1] for f in files) / 1e6

    def ours():
        out = subprocess.run([program, library, "1"] + [f[0] for f in files],
                             check=True, capture_output=True, text=True).stdout.split("\n")
        return sum(float(line.split()[2]) for line in out if line.strip()) / 1000 / megapixels

    def theirs():
        start = time.process_time()
        for f in files:
            cascade.detectMultiScale(f[3], 1.1, 3)
        return (time.process_time() - start) / megapixels

    run_ = rounds.Runner("Face search over %d colour pictures (%.1f megapixels), one thread, ms per megapixel"
                         % (len(files), megapixels))
    run_.case("face search, loop", rounds.Call(ours), [("OpenCV 4.6 Haar", rounds.Call(theirs))])
    run_.print()


def report(rows, title):
    print("\n== %s" % title)
    print("%-28s %-24s %5s %5s | %-22s | %-22s" % ("picture", "set", "MP", "faces", "Kallidor hit/false ms",
                                                 "OpenCV hit/false ms"))
    groups = {}
    for name, group, mp, truth, (k_rects, k_ms), (o_rects, o_ms) in rows:
        kh, kf = score(k_rects, truth)
        oh, of = score(o_rects, truth)
        print("%-28s %-24s %5.2f %5d | %4d %5d %10.1f | %4d %5d %10.1f" % (name, group, mp, len(truth), kh, kf, k_ms,
                                                                       oh, of, o_ms))
        g = groups.setdefault(group, {"known": 0, "mp": 0.0, "k": [0, 0, 0, 0.0], "o": [0, 0, 0, 0.0]})
        g["known"] += len(truth)
        g["mp"] += mp
        for key, hits, false, ms in (("k", kh, kf, k_ms), ("o", oh, of, o_ms)):
            g[key][0] += hits
            g[key][1 if truth else 2] += false
            g[key][3] += ms
    fairface_groups = [g for group, g in sorted(groups.items()) if group.startswith("FairFace ")]
    if fairface_groups:
        total = {"known": 0, "mp": 0.0, "k": [0, 0, 0, 0.0], "o": [0, 0, 0, 0.0]}
        for g in fairface_groups:
            total["known"] += g["known"]
            total["mp"] += g["mp"]
            for key in ("k", "o"):
                total[key] = [a + b for a, b in zip(total[key], g[key])]
        groups["FairFace, all"] = total
    for group, g in groups.items():
        for key, label in (("k", "Kallidor"), ("o", "OpenCV 4.6 Haar")):
            hits, extra, false, ms = g[key]
            recall = "%d/%d" % (hits, g["known"]) if g["known"] else "-"
            print("  %-24s %-16s recall %-6s false faces %d on pictures without faces, %d extra on pictures "
                  "with faces; %.1f ms per megapixel" % (group, label, recall, false, extra, ms / g["mp"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/bench")
    parser.add_argument("--photos")
    parser.add_argument("--face-free")
    parser.add_argument("--fairface")
    parser.add_argument("--fairface-split", choices=("held-out", "fitting", "all"), default="held-out")
    parser.add_argument("--portraits")
    parser.add_argument("--portraits-split", choices=("held-out", "fitting", "all"), default="held-out")
    parser.add_argument("--repeats", type=int, default=REPEATS)
    parser.add_argument("--speed", action="store_true")
    parser.add_argument("--no-people")
    parser.add_argument("--no-people-split", choices=("tuning", "held-out", "all"), default="held-out")
    parser.add_argument("--colour-only", action="store_true")
    args = parser.parse_args()
    library = os.path.join(args.build, "bin", "libkallidor.so")
    program = os.path.join(args.build, "bin", "kallidor_search")
    cv2.setNumThreads(1)
    cascade = cv2.CascadeClassifier(CASCADE)
    items = (photographs(args.photos) if args.photos else []) + benchmark_set()
    items += face_free(args.face_free) if args.face_free else []
    items += fairface(args.fairface, args.fairface_split) if args.fairface else []
    items += portraits(args.portraits, args.portraits_split) if args.portraits else []
    items += no_people(args.no_people, args.no_people_split) if args.no_people else []
    with tempfile.TemporaryDirectory() as tmp:
        if args.speed:
            speed(items, program, library, cascade, tmp)
            return
        colour = run(items, True, program, library, cascade, tmp, args.repeats)
        report(colour, "colour (grey pictures have no colour run)")
        skin_pass(items, colour)
        if args.colour_only:
            return
        report(run(items, False, program, library, cascade, tmp, args.repeats), "grey")
        speed(items, program, library, cascade, tmp)


if __name__ == "__main__":
    main()
