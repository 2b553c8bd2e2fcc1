#!/usr/bin/env bash
# The library on screen side by side with gThumb, on one 1920 x 1080 virtual screen and one folder of
# COUNT (default 1,000) 12-megapixel photos, process against process: our library has imported the
# folder, and each program has shown it once to its last page.
#   start   from the program's start to its final first page: the screen is taken every 50 ms and
#           the figure is its last change before it stayed the same for three seconds (so no
#           thumbnail was still arriving), the median of ROUNDS starts of each in turn;
#   page    Page Down in the thumbnail grid to the end: from each key to the page's last change,
#           the median over the pages; "first visit" is the same on the set-up's pass, which makes
#           our large previews and gThumb's thumbnail cache from the photos.
# The goal: ours no slower than gThumb on either. Both windows are maximised; each shows its own
# thumbnail size (ours the layout of a first start, gThumb's 128), so pages hold different counts.
#   bash bench/browser_start.sh [COUNT] [ROUNDS]   (BENCH_SHOTS=folder keeps the screens timed)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
rounds=${2:-3}
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset release >/dev/null
cmake --build --preset release --target tavelor -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Photo-like pictures of 4000 x 3000 (colour fields with sensor-like noise, quality 90, each from its
# own seed), made once into the benchmarks' cache; the folder of exactly COUNT is linked from there.
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavelor-bench/browser-photos"
mkdir -p "$cache" "$work/Pictures/Photos"
/usr/bin/python3 - "$cache" "$count" <<'PY'
import multiprocessing, os, sys
import cv2
import numpy as np

folder, count = sys.argv[1], int(sys.argv[2])
noise = np.clip(np.random.default_rng(12345).normal(0, 6, (500, 500, 3)), -20, 20)
POS = np.tile(np.clip(noise, 0, None).astype(np.uint8), (7, 9, 1))
NEG = np.tile(np.clip(-noise, 0, None).astype(np.uint8), (7, 9, 1))


def make(i):
    path = os.path.join(folder, "photo%d.jpg" % i)
    if os.path.exists(path):
        return
    r = np.random.default_rng(i)
    fields = cv2.resize(r.integers(0, 256, (6, 8, 3), dtype=np.uint8).astype(np.float32), (64, 48),
                        interpolation=cv2.INTER_CUBIC)
    fields = np.clip(fields + r.normal(0, 18, fields.shape), 0, 255).astype(np.uint8)
    photo = cv2.resize(fields, (4000, 3000), interpolation=cv2.INTER_CUBIC)
    y, x = r.integers(0, 500), r.integers(0, 500)
    photo = cv2.subtract(cv2.add(photo, POS[y:y + 3000, x:x + 4000]), NEG[y:y + 3000, x:x + 4000])
    part = os.path.join(folder, ".photo%d.jpg" % i)
    cv2.imwrite(part, photo, [cv2.IMWRITE_JPEG_QUALITY, 90])
    os.rename(part, path)


with multiprocessing.Pool(3) as pool:
    pool.map(make, range(1, count + 1))
PY
for i in $(seq 1 "$count"); do
  ln "$cache/photo$i.jpg" "$work/Pictures/Photos/photo$i.jpg" 2>/dev/null ||
    cp "$cache/photo$i.jpg" "$work/Pictures/Photos/photo$i.jpg"
done
cat "$work/Pictures/Photos/"*.jpg >/dev/null
# The times only on a quiet machine (the runner's load rule).
python3 bench/rounds.py wait
python3 - "$work" "$(realpath build/release/bin/tavelor)" "$rounds" <<'PY'
import hashlib, os, signal, statistics, subprocess, sys, time

work, tavelor, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
photos = os.path.join(work, "Pictures", "Photos")
display = ":%d" % (90 + os.getpid() % 9)
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                        stderr=subprocess.DEVNULL)
time.sleep(1.5)
base = dict(os.environ, DISPLAY=display)
subprocess.Popen(["openbox"], env=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
subprocess.run(["xsetroot", "-solid", "#3a6ea5"], env=base)


def home(name):
    """A private home for one program: its settings, data and caches."""
    h = os.path.join(work, name)
    env = dict(base, HOME=h, XDG_DATA_HOME=h + "/data", XDG_CONFIG_HOME=h + "/config",
               XDG_CACHE_HOME=h + "/cache", XDG_RUNTIME_DIR=h, QT_QPA_PLATFORM="xcb",
               GSETTINGS_BACKEND="keyfile", NO_AT_BRIDGE="1")
    for d in ("data/Dravisk", "config/glib-2.0/settings", "cache"):
        os.makedirs(os.path.join(h, d), exist_ok=True)
    return env


ours = home("ours")
# A later start (no welcome pages) with the window maximised.
with open(os.path.join(work, "ours/data/Dravisk/Main.cfg"), "w") as f:
    f.write("[UIConfig]\nVersion=1500\nFirstLaunch=0\nMainWndWidth=4000\nMainWndHeight=4000\n")
peer = home("gthumb")
with open(os.path.join(work, "gthumb/config/glib-2.0/settings/keyfile"), "w") as f:
    f.write("[org/gnome/gthumb/browser]\nmaximized=true\n")


def shot():
    return hashlib.md5(subprocess.run(["xwd", "-root", "-silent"], env=base, capture_output=True).stdout).digest()


def settle(t0, quiet, limit, before=None, initial=None):
    """Takes the screen every 50 ms from t0 until it has not changed for `quiet` seconds (and, with
    `before`, differs from it); answers the seconds from t0 to its last change from `initial` (the
    screen at t0, when known), None past `limit`, and the final screen."""
    previous, last, tick = initial, t0, t0
    while True:
        now = time.monotonic()
        h = shot()
        if h != previous:
            previous, last = h, now
        elif now - last >= quiet and h != before:
            return last - t0, h
        if now - t0 > limit:
            return None, h
        tick += 0.05
        time.sleep(max(0.0, tick - time.monotonic()))


def keep(name):
    """With BENCH_SHOTS=<folder>, the screen as a PNG there (to see what was timed)."""
    folder = os.environ.get("BENCH_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run("xwd -root -silent | convert xwd:- '%s/%s.png'" % (folder, name), shell=True, env=base)


def start(argv, env):
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    time.sleep(1)


def key(name):
    subprocess.run(["xdotool", "key", name], env=base)


def page_to_end(pages=None):
    """Page Down from the grid's top to its end; each page's time from its key to its last change."""
    subprocess.run(["xdotool", "mousemove", "1100", "400", "click", "1"], env=base)
    settle(time.monotonic(), 1.0, 10)
    times = []
    for _ in range(200):
        screen = shot()
        t0 = time.monotonic()
        key("Next")
        took, final = settle(t0, 1.0, 30, initial=screen)
        if took is None or final == screen:
            break
        times.append(took)
    # Back to the top, so that the next start (which returns to the place left) shows the first page.
    key("Home")
    settle(time.monotonic(), 1.0, 30)
    return times


programs = {
    "ours": (lambda: start([tavelor], ours)),
    "gThumb": (lambda: start(["gthumb", photos], peer)),
}
empty = shot()
# Set-up: our import of the folder, gThumb's first start; each then pages to the end once, which
# makes our large previews and gThumb's thumbnail cache (first visits, timed apart).
first = {}
p = start([tavelor, photos], ours)
settle(time.monotonic(), 15.0, 3600, empty)
first["ours"] = page_to_end()
stop(p)
p = programs["gThumb"]()
settle(time.monotonic(), 5.0, 600, empty)
first["gThumb"] = page_to_end()
settle(time.monotonic(), 5.0, 600)
stop(p)

starts = {name: [] for name in programs}
pages = {name: [] for name in programs}
for r in range(rounds + 1):
    order = list(programs) if r % 2 == 0 else list(reversed(programs))
    for name in order:
        t0 = time.monotonic()
        p = programs[name]()
        took, _ = settle(t0, 3.0, 120, empty)
        if r > 0:  # the first round warms the caches
            starts[name].append(took if took is not None else float("nan"))
            if r == 1:
                keep(name + "-start")
                pages[name] = page_to_end()
                keep(name + "-end")
        stop(p)
xvfb.terminate()

print("%d photos of 12 megapixels, 1920 x 1080, median of %d starts" % (len(os.listdir(photos)), rounds))
print("%-8s %10s %10s %16s %6s" % ("", "start (s)", "page (ms)", "first visit (ms)", "pages"))
ms = lambda times: statistics.median(times) * 1e3 if times else float("nan")
for name in programs:
    print("%-8s %10.2f %10.0f %16.0f %6d" % (name, statistics.median(starts[name]), ms(pages[name]),
                                            ms(first[name]), len(pages[name])))
o, g = statistics.median(starts["ours"]), statistics.median(starts["gThumb"])
print("start: ours / gThumb %.2f (goal <= 1)" % (o / g))
if pages["ours"] and pages["gThumb"]:
    print("page:  ours / gThumb %.2f (goal <= 1)" %
          (statistics.median(pages["ours"]) / statistics.median(pages["gThumb"])))
PY
