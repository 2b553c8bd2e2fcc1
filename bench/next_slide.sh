#!/usr/bin/env bash
# Next-slide time side by side with feh, full screen on one 1920 x 1080 virtual screen, on the same
# folder of 12 photos of 12 megapixels, process against process: our slideshow started from the
# library's first thumbnail, and `feh --fullscreen`. For each Right key, the time from the key to the
# screen's last change (the next photo drawn whole; the screen is taken as fast as xwd allows, about
# every 10-30 ms, the same for both), the median over the keys of ROUNDS shows. Goal: no slower.
#   bash bench/next_slide.sh [ROUNDS, 3]   (BENCH_SHOTS=folder keeps the screens timed)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset release >/dev/null
cmake --build --preset release --target tavelor -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Pictures/Show"
/usr/bin/python3 - "$work/Pictures/Show" <<'PY'
import os, sys
import cv2
import numpy as np

# Photo-like pictures of 4000 x 3000: colour fields with sensor-like noise, quality 90, fixed seeds.
for i in range(1, 13):
    r = np.random.default_rng(100 + i)
    fields = cv2.resize(r.integers(0, 256, (6, 8, 3), dtype=np.uint8).astype(np.float32), (64, 48),
                        interpolation=cv2.INTER_CUBIC)
    photo = cv2.resize(np.clip(fields + r.normal(0, 18, fields.shape), 0, 255).astype(np.uint8), (4000, 3000),
                       interpolation=cv2.INTER_CUBIC)
    noise = r.normal(0, 5, photo.shape)
    photo = np.clip(photo + noise, 0, 255).astype(np.uint8)
    cv2.imwrite(os.path.join(sys.argv[1], "photo%02d.jpg" % i), photo, [cv2.IMWRITE_JPEG_QUALITY, 90])
PY
# The times only on a quiet machine (the runner's load rule).
python3 bench/rounds.py wait
python3 - "$work" "$(realpath build/release/bin/tavelor)" "$rounds" <<'PY'
import hashlib, os, signal, statistics, subprocess, sys, time

work, tavelor, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
photos = os.path.join(work, "Pictures", "Show")
display = ":%d" % (80 + os.getpid() % 9)
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                        stderr=subprocess.DEVNULL)
time.sleep(1.5)
base = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
subprocess.Popen(["openbox"], env=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
h = os.path.join(work, "home")
for d in ("data/Dravisk", "config", "cache"):
    os.makedirs(os.path.join(h, d), exist_ok=True)
ours = dict(base, HOME=h, XDG_DATA_HOME=h + "/data", XDG_CONFIG_HOME=h + "/config", XDG_CACHE_HOME=h + "/cache",
            XDG_RUNTIME_DIR=h, QT_QPA_PLATFORM="xcb", ASAN_OPTIONS="detect_leaks=0")
with open(os.path.join(h, "data/Dravisk/Main.cfg"), "w") as f:
    # Slides of 20 s (the longest), so that only the keys change the slide while it is timed.
    f.write("[UIConfig]\nVersion=1500\nFirstLaunch=0\nMainWndWidth=4000\nMainWndHeight=4000\n"
            "[Enjoy]\nDuration=20\n")


def shot():
    return hashlib.md5(subprocess.run(["xwd", "-root", "-silent"], env=base, capture_output=True).stdout).digest()


def settle(t0, quiet, limit, initial):
    """Takes the screen from t0 until it has not changed for `quiet` seconds; the seconds from t0
    to its last change from `initial`, None when it never changed within `limit`."""
    previous, last = initial, None
    while True:
        now = time.monotonic()
        h = shot()
        if h != previous:
            previous, last = h, now
        if last is not None and now - last >= quiet:
            return last - t0
        if now - t0 > limit:
            return None if last is None else last - t0


def keep(name):
    folder = os.environ.get("BENCH_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run("xwd -root -silent | convert xwd:- '%s/%s.png'" % (folder, name), shell=True, env=base)


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    time.sleep(1)


def window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Tavelor"], env=base,
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def next_slides(name, count=6):
    times = []
    for k in range(count):
        screen = shot()
        t0 = time.monotonic()
        subprocess.run(["xdotool", "key", "Right"], env=base)
        took = settle(t0, 1.5, 10, screen)
        if took is not None:
            times.append(took)
        if k == 0:
            keep(name)
    return times


def ours_show():
    p = subprocess.Popen([tavelor] + ([photos] if not os.path.exists(h + "/imported") else []), env=ours,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    open(h + "/imported", "w").close()
    for _ in range(120):
        time.sleep(0.5)
        if window():
            break
    time.sleep(8)  # the import and the thumbnails
    w = window()
    subprocess.run(["xdotool", "mousemove", "--window", w, "340", "230", "click", "1"], env=base)
    time.sleep(0.5)
    subprocess.run(["xdotool", "mousemove", "--window", w, "160", "45", "click", "1"], env=base)
    time.sleep(4)
    settle(time.monotonic(), 2.0, 15, shot())
    times = next_slides("ours")
    stop(p)
    return times


def feh_show():
    p = subprocess.Popen(["feh", "--fullscreen", "--hide-pointer", "--auto-zoom", "--zoom", "fill"] +
                         sorted(os.path.join(photos, f) for f in os.listdir(photos)), env=base,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(4)
    times = next_slides("feh")
    stop(p)
    return times


results = {"ours": [], "feh": []}
for r in range(rounds):
    for name, run in (("ours", ours_show), ("feh", feh_show)) if r % 2 == 0 else (("feh", feh_show), ("ours", ours_show)):
        results[name].extend(run())
xvfb.terminate()
a, b = statistics.median(results["ours"]) * 1000, statistics.median(results["feh"]) * 1000
print("next slide, 12-megapixel photos at 1920 x 1080, median of %d and %d keys:" % (len(results["ours"]), len(results["feh"])))
print("ours %.0f ms, feh %.0f ms, ratio %.2f" % (a, b, a / b))
with open("/proc/loadavg") as f:
    print("load", " ".join(f.read().split()[:3]))
PY
