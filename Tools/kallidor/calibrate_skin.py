#!/usr/bin/python3
"""Calibrates the face search's skin-colour test (Components/Kallidor/SkinColour.cpp).

The test is bounds on the pixel's chroma (u, v) whose positions move with the luma: the eight of
the original test and a ninth, v >= u + 8 - shift, that keeps neutral grey out (skin is redder
than it is blue even when it is nearly grey, under cold light or very dark). This tool widens
each bound, separately for dark pixels (Y <= 128) and bright ones, one step at a time,
always the bound whose widening lets the most skin through per non-skin pixel it also lets through,
until under every light at least 98 % of the skin pixels pass and 90 % of each Monk skin-tone
swatch does. It prints the shifts that SkinColour.cpp holds and the pass rates of both halves of
the labelled set (the even rows fit, the odd rows are held out).

Then it chooses the share of a window that must pass: on the face windows of two fitting
photographs (scikit-image's astronaut, Eileen Collins, and matplotlib's portrait of Grace Hopper,
both public-domain photographs in Debian's python3-skimage and python3-matplotlib) under every
light, shifted by a tenth of the face and scaled by 0.85 to 1.15, it takes the share that 99 % of
them reach and keeps two thirds of it, rounded down to eighths, for the faces it has not seen. That
gave three eighths; the search now asks for half, which on the Congress portraits under the same
lights found as many faces and on photographs without people half as many false ones
(bench/kallidor/library_faces.py, Data/Kallidor/README.md).

usage: Tools/kallidor/calibrate_skin.py SKIN_NONSKIN_TXT

Data (nothing of it is in the repository):
  SKIN_NONSKIN_TXT: the UCI Skin Segmentation data set (R. Bhatt and A. Dhall; UCI Machine Learning
      Repository, CC BY 4.0): 245,057 B G R values with a label, 1 skin, 2 non-skin; the skin
      pixels were sampled from face pictures of people of several ages, races and genders.
  The ten Monk Skin Tone Scale swatches (E. Monk, Google; CC BY 4.0), written below, each as 400
      pixels with some noise (fixed seed).
Lights: the colour of a white surface under black bodies of 3000 K to 10000 K and a fluorescent
tube, relative to daylight at 6500 K and applied at 0.6 strength (a camera's white balance takes
some of it away), at exposures of 0.35 to 1.3 times (linear light). The swatches are held to it
under exposures of 0.6 and 1 only: the darkest ones at a third of the light are nearly black.
"""
import itertools
import sys

import numpy as np

LIGHTS = {"3000K": (1.0, 0.706, 0.424), "4000K": (1.0, 0.820, 0.650), "5000K": (1.0, 0.894, 0.810),
          "6500K": (1.0, 0.976, 1.0), "8000K": (0.89, 0.92, 1.0), "10000K": (0.79, 0.85, 1.0),
          "fluorescent": (0.95, 1.0, 0.85)}
EXPOSURES = [0.35, 0.6, 1.0, 1.3]
SWATCH_EXPOSURES = [0.6, 1.0]
MONK = [(246, 237, 228), (243, 231, 219), (247, 234, 208), (234, 218, 186), (215, 189, 150),
        (160, 126, 86), (130, 92, 67), (96, 65, 52), (58, 49, 42), (41, 36, 32)]
SKIN_TARGET = 0.98
BOUNDS = 9
SWATCH_TARGET = 0.9


def relight(rgb, illuminant, exposure):
    gain = (np.array(illuminant) / np.array(LIGHTS["6500K"])) ** 0.6 * exposure
    linear = (rgb / 255.0) ** 2.2 * gain
    return np.clip(linear, 0, 1) ** (1 / 2.2) * 255


def yuv(rgb):
    """Full-range BT.601, as the program converts pictures."""
    r, g, b = rgb.T
    y = 0.299 * r + 0.587 * g + 0.114 * b
    u = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
    v = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
    return [np.clip(np.rint(p), 0, 255).astype(np.int64) for p in (y, u, v)]


def slacks(y, u, v):
    """How far each pixel lies outside each of the nine bounds (0 inside), in 18 columns: the
    nine of a dark pixel, then the nine of a bright one (the other nine are 0)."""
    u = u - 128
    v = v - 128
    dark = y <= 128
    a = np.where(dark, ((256 - y) >> 4) - 2, 6)
    b = np.where(dark, 6, (y >> 5) + 2)
    c = np.where(dark, -8, (y >> 4) - 16)
    d = np.where(dark, 20 - ((256 - y) >> 4), 12)
    s = np.stack([(-2 * u - 48) - v, (-u - 17) - v, (-4 * u - 128) - v, 2.5 * (u + a) - v, b - v,
                  -0.5 * (u - c) - v, v - np.trunc((220 - u) / 6), v - (-1.34 * (u - d)), (u + 8) - v], 1)
    s = np.maximum(s, 0)
    out = np.zeros((len(y), 2 * BOUNDS))
    out[:, :BOUNDS] = np.where(dark[:, None], s, 0)
    out[:, BOUNDS:] = np.where(dark[:, None], 0, s)
    return out


def face_windows():
    """(name, rgb, face boxes) of the fitting photographs; Grace Hopper's face as OpenCV finds it."""
    import cv2
    import skimage.data
    hopper = cv2.imread("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg")
    cascade = cv2.CascadeClassifier("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml")
    boxes = [tuple(int(v) for v in r) for r in cascade.detectMultiScale(cv2.cvtColor(hopper, cv2.COLOR_BGR2GRAY), 1.1, 3)]
    return [("astronaut", skimage.data.astronaut(), [(172, 62, 105, 105)]),
            ("grace_hopper", cv2.cvtColor(hopper, cv2.COLOR_BGR2RGB), boxes)]


def choose_share(shift):
    shares = []
    for _, rgb, boxes in face_windows():
        for ill, ex in itertools.product(LIGHTS.values(), EXPOSURES):
            y, u, v = yuv(relight(rgb.reshape(-1, 3).astype(float), ill, ex))
            passing = np.all(slacks(y, u, v) <= shift, 1).reshape(rgb.shape[:2])
            for x, y0, w, _ in boxes:
                for dx, dy, scale in itertools.product((-0.1, 0, 0.1), (-0.1, 0, 0.1), (0.85, 1.0, 1.15)):
                    side = int(w * scale)
                    left, top = int(x + w / 2 - side / 2 + dx * w), int(y0 + w / 2 - side / 2 + dy * w)
                    if left >= 0 and top >= 0 and left + side <= passing.shape[1] and top + side <= passing.shape[0]:
                        shares.append(passing[top:top + side, left:left + side].mean())
    reached = np.percentile(shares, 1)
    eighths = int(np.floor(reached * 2 / 3 * 8))
    print("face windows: %d; share that 99 %% reach %.3f; the window needs %d/8" % (len(shares), reached, eighths))


def main():
    data = np.loadtxt(sys.argv[1], dtype=np.float64)
    # Every other skin pixel fits and the rest are held out; of the more numerous non-skin pixels
    # every fourth serves (the fit runs some hundreds of passes over them).
    data = data[(data[:, 3] == 1) | (np.arange(len(data)) % 4 == 0)]
    rgb = data[:, 2::-1]
    label = data[:, 3].astype(int)
    fit = np.arange(len(label)) % 2 == 0
    rng = np.random.default_rng(22)
    swatches = np.concatenate([np.clip(np.array(c, float) + rng.normal(0, 4, (400, 3)), 0, 255) for c in MONK])
    swatch_id = np.repeat(np.arange(len(MONK)), 400)

    pixel_sets = [slacks(*yuv(relight(rgb, ill, ex))) for ill, ex in itertools.product(LIGHTS.values(), EXPOSURES)]
    swatch_sets = [slacks(*yuv(relight(swatches, ill, ex)))
                   for ill, ex in itertools.product(LIGHTS.values(), SWATCH_EXPOSURES)]

    def pass_rate(shift, rows, lab):
        return np.array([np.all(s[rows & (label == lab)] <= shift, 1).mean() for s in pixel_sets])

    def swatch_rate(shift):
        return np.array([[np.all(s[swatch_id == t] <= shift, 1).mean() for t in range(len(MONK))] for s in swatch_sets])

    def shortfall(shift):
        return (np.maximum(SKIN_TARGET - pass_rate(shift, fit, 1), 0).sum()
                + np.maximum(SWATCH_TARGET - swatch_rate(shift), 0).sum() / len(MONK))

    shift = np.zeros(2 * BOUNDS)
    while True:
        short = shortfall(shift)
        if short <= 1e-9:
            break
        base = pass_rate(shift, fit, 2).mean()
        best = None
        for i in range(2 * BOUNDS):
            for step in (1, 4):
                trial = shift.copy()
                trial[i] += step
                gain = short - shortfall(trial)
                if gain <= 1e-9:
                    continue
                score = gain / (pass_rate(trial, fit, 2).mean() - base + 1e-5)
                if best is None or score > best[0]:
                    best = (score, i, step)
        if best is None:
            sys.exit("no widening helps any more")
        shift[best[1]] += best[2]

    choose_share(shift)
    print("dark shifts  ", [int(v) for v in shift[:BOUNDS]])
    print("bright shifts", [int(v) for v in shift[BOUNDS:]])
    for name, rows in (("fitting half", fit), ("held-out half", ~fit)):
        original = np.zeros(2 * BOUNDS)
        original[[BOUNDS - 1, 2 * BOUNDS - 1]] = 1e9   # the original test has no ninth bound
        for shifts, what in ((original, "before"), (shift, "after")):
            skin = pass_rate(shifts, rows, 1)
            other = pass_rate(shifts, rows, 2)
            print("%-13s %-6s skin pixels passing: worst light %.4f, mean %.4f; non-skin passing %.4f"
                  % (name, what, skin.min(), skin.mean(), other.mean()))


if __name__ == "__main__":
    main()
