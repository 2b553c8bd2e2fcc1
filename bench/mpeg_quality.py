"""MPEG video quality against ffmpeg at the same kind and size, on two sets of inputs.

Each input is made by ffmpeg (filters and the photos of python3-skimage), 100 frames at 25 fps, and
coded at every stream kind by mpegencode and by `ffmpeg -threads 1` with the kind's codec, size,
GOP (15, two B pictures), rate and buffer: the constant-rate kinds (MPEG-1, VCD, SVCD) at their
bit rate with minrate = maxrate and the kind's VBV size; the fixed-quantiser kinds (MPEG-2, DVD) at
the average rate our stream came out at, capped at the kind's peak rate and VBV size. Both streams
are decoded by ffmpeg and compared with the source (PSNR over Y, Cb and Cr together, and of Y and of
the chroma apart; results.json in the work folder keeps every figure for comparing two coders' runs).

Every stream is also run through the buffer model of the video buffer verifier (ISO/IEC 13818-2
annex C: the buffer starts 7/8 full for the constant-rate kinds, full for the others, filling at
the bit rate or the peak rate, every picture leaving whole at its decoding time): the pictures that
would empty it, its highest rate over any second, and the pictures our coder had to code again.

The tuning set is what the rate control was adjusted on; the held-out set was only measured. Each
input is marked by its motion: "within" when it stays inside the coder's search windows (up to 3
samples a picture), "beyond" when it leaves them; the summary is split by it. Per picture type (I,
P, B) the average PSNR and size of both streams follow the table.
Usage: python3 bench/mpeg_quality.py mpegencode work-folder [tune|held|all] [kinds, e.g. 0,1,4] [inputs, e.g. zoom,cuts]
"""

import concurrent.futures
import json
import math
import os
import re
import subprocess
import sys

FRAMES = 100
SK = "/usr/lib/python3/dist-packages/skimage/data/"
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
FONT = FONT_DIR + "DejaVuSans.ttf"

# name: ffmpeg input arguments making 720x576 yuv420p pictures at 25 fps.
def pan(photo, dx, dy, extra=""):
    return ["-loop", "1", "-framerate", "25", "-i", SK + photo, "-vf",
            f"scale=1280:1024,crop=720:576:x='min(n*{dx},559)':y='min(n*{dy},447)'{extra},format=yuv420p"]


def slides(photos, transition, step=25, length=0.8):
    args = []
    for p in photos:
        args += ["-loop", "1", "-framerate", "25", "-t", str(step / 25 + length + 1), "-i", SK + p]
    chain, last = [], "[0:v]"
    for i in range(len(photos)):
        chain.append(f"[{i}:v]scale=720:576,setsar=1,format=yuv420p[s{i}]")
    last = "[s0]"
    for i in range(1, len(photos)):
        offset = i * step / 25
        chain.append(f"{last}[s{i}]xfade=transition={transition}:duration={length}:offset={offset}[x{i}]")
        last = f"[x{i}]"
    return args + ["-filter_complex", ";".join(chain), "-map", last]


def cuts(photos, every, zoom):
    args = []
    for p in photos:
        args += ["-loop", "1", "-framerate", "25", "-t", str(every / 25), "-i", SK + p]
    parts = [f"[{i}:v]scale=800:640,setsar=1,crop=720:576:x='n*{zoom}':y='n*{zoom}/2',format=yuv420p[c{i}]"
             for i in range(len(photos))]
    joined = "".join(f"[c{i}]" for i in range(len(photos)))
    return args + ["-filter_complex", ";".join(parts) + f";{joined}concat=n={len(photos)}:v=1:a=0[o]", "-map", "[o]"]


def still(photo):
    return ["-loop", "1", "-framerate", "25", "-i", SK + photo, "-vf", "scale=720:576,setsar=1,format=yuv420p"]


# The first picture of a lavfi source, held.
def frozen(source):
    return ["-f", "lavfi", "-i", f"{source}:duration=0.04,loop=loop=-1:size=1"]


# A pan of half-sample steps: a crop of the photo at twice the size moving dx, dy samples a picture,
# scaled down by two (2.5 samples a picture for dx = 5).
def halfpan(photo, dx, dy):
    x = f"{-dx * (FRAMES - 1)}+{dx}*n" if dx < 0 else f"{dx}*n"
    y = f"{-dy * (FRAMES - 1)}+{dy}*n" if dy < 0 else f"{dy}*n"
    return ["-loop", "1", "-framerate", "25", "-i", SK + photo, "-vf",
            f"scale=1440+{abs(dx) * FRAMES}:1152+{abs(dy) * FRAMES},crop=1440:1152:x='{x}':y='{y}',"
            "scale=720:576,setsar=1,format=yuv420p"]


# Rolling text, `speed` samples a picture upwards (the text is written by main).
def roll(font, speed, colour, background, size):
    return ["-f", "lavfi", "-i", f"color=c={background}:s=720x576:r=25,drawtext=fontfile={FONT_DIR}{font}"
            f":textfile=CREDITS:fontcolor={colour}:fontsize={size}:line_spacing=12:x=(w-tw)/2:y=h/3-{speed}*n"]


TUNE = {
    "pattern": ["-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25"],
    "zoom": ["-f", "lavfi", "-i", "mandelbrot=size=720x576:rate=25"],
    "fastpan": pan("astronaut.png", 6, 3),
    "noise": pan("astronaut.png", 1, 0, ",noise=alls=20:allf=t+u"),
    "cuts": cuts(["astronaut.png", "coffee.png", "chelsea.png", "astronaut.png", "coffee.png",
                  "chelsea.png", "astronaut.png", "coffee.png", "chelsea.png"], 12, 2),
    "slides": slides(["astronaut.png", "coffee.png", "chelsea.png", "astronaut.png", "coffee.png"], "fade"),
    "cells": ["-f", "lavfi", "-i", "cellauto=size=720x576:rate=25:rule=110:random_fill_ratio=0.5:scroll=1,"
              "boxblur=1:1"],
    "still": still("astronaut.png"),
    "stillpat": frozen("testsrc2=size=720x576:rate=25"),
    "pan25": halfpan("astronaut.png", 5, 0),
    "panpat": ["-f", "lavfi", "-i", "testsrc2=size=1940x1152:rate=25,crop=1440:1152:x='5*n':y=0,scale=720:576"],
    "roll": roll("DejaVuSans.ttf", 2, "white", "black", 30),
    "rsmall": roll("DejaVuSans.ttf", 2, "white", "0x303030", 16),
}
HELD = {
    "pattern2": ["-f", "lavfi", "-i", "testsrc=size=720x576:rate=25,scroll=h=0.004:v=0.002"],
    "zoom2": ["-f", "lavfi", "-i", "mandelbrot=size=720x576:rate=25:start_x=-0.743643887037151:"
              "start_y=0.131825904205330:start_scale=2:end_scale=0.0005:end_pts=200:outer=normalized_iteration_count"],
    "fastpan2": pan("hubble_deep_field.jpg", 5, 4),
    "noise2": pan("coffee.png", 0, 1, ",noise=alls=28:allf=t"),
    "cuts2": cuts(["rocket.jpg", "motorcycle_left.png", "hubble_deep_field.jpg", "rocket.jpg",
                   "motorcycle_left.png", "hubble_deep_field.jpg", "rocket.jpg", "motorcycle_left.png",
                   "hubble_deep_field.jpg", "rocket.jpg", "motorcycle_left.png"], 10, 3),
    "slides2": slides(["chelsea.png", "rocket.jpg", "motorcycle_left.png", "chelsea.png", "rocket.jpg"], "slideleft"),
    "life": ["-f", "lavfi", "-i", "life=size=720x576:rate=25:ratio=0.3:mold=8:life_color=#c0c0ff:death_color=#202040:"
             "mold_color=#605020"],
    # Rolling credits, 3 samples a picture: white text on black (the text is written by main).
    "credits": ["-f", "lavfi", "-i", "color=c=black:s=720x576:r=25,drawtext=fontfile=" + FONT +
                ":textfile=CREDITS:fontcolor=white:fontsize=30:line_spacing=14:x=(w-tw)/2:y=h-3*n"],
    "zoompan": ["-loop", "1", "-framerate", "25", "-i", SK + "chelsea.png", "-vf",
                "scale=1440:1152,zoompan=z='1+on*0.002':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:s=720x576:fps=25"],
    "still2": still("rocket.jpg"),
    "stillchart": frozen("testsrc=size=720x576:rate=25"),
    "pan25b": halfpan("motorcycle_left.png", -5, 0),
    "panbrick": halfpan("brick.png", 5, 2),
    "roll2": roll("DejaVuSerif.ttf", 2, "yellow", "0x101848", 26),
    "rollpic": ["-loop", "1", "-framerate", "25", "-i", SK + "camera.png", "-vf",
                f"scale=720:576,setsar=1,drawtext=fontfile={FONT_DIR}DejaVuSans-Bold.ttf:textfile=CREDITS:fontcolor=white"
                ":fontsize=22:line_spacing=10:x=(w-tw)/2:y=h/3-n,format=yuv420p"],
}
# Motion against the search windows (P pictures 3 apart search 9 samples, B pictures 3 to 6): the
# pans, the sliding transitions, and the moving parts of the test patterns and the deep zoom (wider
# windows take most of their gap away).
BEYOND = {"fastpan", "fastpan2", "slides2", "pattern", "pattern2", "zoom2"}

# kind: (name, width, height, codec, rate, peak rate, vbv units of 16384 bits, constant rate)
KINDS = {
    0: ("mpeg1", 352, 288, "mpeg1video", 1875456, 2600000, 23, True),
    1: ("vcd", 352, 288, "mpeg1video", 1150000, 1150000, 20, True),
    2: ("mpeg2", 720, 576, "mpeg2video", None, 15000000, 95, False),
    3: ("svcd", 480, 576, "mpeg2video", 2376000, 2376000, 112, True),
    4: ("dvd", 720, 576, "mpeg2video", None, 9500000, 95, False),
}


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def make_source(work, name, args, w, h):
    path = f"{work}/{name}-{w}x{h}.yuv"
    if os.path.exists(path) and os.path.getsize(path) == FRAMES * w * h * 3 // 2:
        return path
    master = f"{work}/{name}-720x576.yuv"
    if not (os.path.exists(master) and os.path.getsize(master) == FRAMES * 720 * 576 * 3 // 2):
        credits = f"{work}/credits.txt"
        if not os.path.exists(credits):
            roles = "Director Producer Camera Sound Editing Music Lighting Costume Makeup Casting Writer".split()
            names = "Ada Bram Cleo Dag Eli Fenna Gus Hilde Ivo Jet Kees Lot".split()
            open(credits, "w").write("\n".join(f"{roles[i % 11]}    {names[(5 * i) % 12]} {names[(7 * i + 3) % 12]}son"
                                               for i in range(60)))
        args = [a.replace("CREDITS", credits) for a in args]
        run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + args +
            ["-frames:v", str(FRAMES), "-pix_fmt", "yuv420p", "-f", "rawvideo", master])
    if (w, h) != (720, 576):
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "720x576",
             "-i", master, "-vf", f"scale={w}:{h}", "-f", "rawvideo", path])
    return path


def y4m(raw, w, h):
    path = raw[:-4] + ".y4m"
    if not os.path.exists(path):
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{w}x{h}",
             "-r", "25", "-i", raw, path])
    return path


def psnr(stream, raw, w, h):
    # Decoded to raw frames in stream order first: the elementary stream's time stamps start after
    # the B pictures' delay, which would pair each picture with its neighbour.
    decoded = stream + ".yuv"
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", stream, "-fps_mode", "passthrough", "-f", "rawvideo",
         "-pix_fmt", "yuv420p", decoded])
    size = f"{w}x{h}"
    out = run(["ffmpeg", "-nostdin", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", decoded,
               "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", raw, "-lavfi", "psnr", "-f", "null",
               "-"]).stderr
    os.remove(decoded)
    summary = out[out.rfind("PSNR y:"):]
    y, u, v, average = (float(re.search(rf"{k}:([0-9.inf]+)", summary).group(1)) for k in ("y", "u", "v", "average"))
    # Chroma: the PSNR of Cb's and Cr's mean squared error together; a lossless plane counts as 99 dB.
    chroma = min(99.0, 10 * math.log10(2 / max(10 ** (-u / 10) + 10 ** (-v / 10), 1e-12)))
    return min(average, 99.0), min(y, 99.0), chroma


def picture_bits(stream):
    """Each picture's size in bits, with the headers in front of it, in decoding order."""
    data = open(stream, "rb").read()
    starts = [m.start() for m in re.finditer(b"\x00\x00\x01[\x00\xb3\xb8\xb7]", data)]
    sizes, begin, seen = [], 0, False
    for s in starts:
        code = data[s + 3]
        if code == 0:
            if seen:
                sizes.append(8 * (s - begin))
                begin = s
                # headers between pictures belong to the next one
            seen = True
        elif code in (0xB3, 0xB8) and seen:
            sizes.append(8 * (s - begin))
            begin = s
            seen = False
    if seen:
        sizes.append(8 * (len(data) - begin))
    return sizes


def buffer_check(stream, fill_rate, vbv, constant):
    B = vbv * 16384.0
    full = B * 7 / 8 if constant else B
    per = fill_rate / 25.0
    under = 0
    sizes = picture_bits(stream)
    for bits in sizes:
        if bits > full + 1e-6:
            under += 1
        full = full - bits + per
        if not constant:
            full = min(full, B)
    peak = max(sum(sizes[i:i + 25]) for i in range(max(1, len(sizes) - 24)))
    return under, peak, 8.0 * os.path.getsize(stream) / (len(sizes) / 25.0), len(sizes)


def per_type(stream, raw, w, h):
    """By picture type: (average PSNR, average kB, count), from ffprobe's types in display order."""
    probe = run(["ffprobe", "-v", "error", "-show_entries", "frame=pict_type,pkt_size", "-of", "csv=p=0", stream]).stdout
    frames = [line.split(",")[:2] for line in probe.split() if line]
    decoded, stats = stream + ".types.yuv", stream + ".psnr.txt"
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", stream, "-fps_mode", "passthrough", "-f", "rawvideo",
         "-pix_fmt", "yuv420p", decoded])
    size = f"{w}x{h}"
    run(["ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", decoded,
         "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", raw, "-lavfi", f"psnr=stats_file={stats}",
         "-f", "null", "-"])
    values = [float(re.search(r"psnr_avg:([0-9.inf]+)", line).group(1)) for line in open(stats)]
    os.remove(decoded)
    os.remove(stats)
    out = {}
    for (size_bytes, kind), value in zip(frames, values):
        t = out.setdefault(kind, [0.0, 0.0, 0])
        t[0] += min(value, 99.0)
        t[1] += int(size_bytes) / 1000
        t[2] += 1
    return {k: (v[0] / v[2], v[1] / v[2], v[2]) for k, v in out.items()}


def one(encode, work, name, args, kind):
    kname, w, h, codec, rate, peak, vbv, constant = KINDS[kind]
    raw = make_source(work, name, args, w, h)
    src = y4m(raw, w, h)
    ours = f"{work}/{name}-{kname}-ours.m2v"
    log = subprocess.run([encode, "-preset", str(kind), src, ours], capture_output=True, text=True).stderr
    m = re.search(r"(\d+) recoded", log)
    recoded = int(m.group(1)) if m else -1
    under, our_peak, our_rate, count = buffer_check(ours, rate or peak, vbv, constant)
    target = rate if constant else min(int(our_rate), peak)
    theirs = f"{work}/{name}-{kname}-ffmpeg.m2v"
    ours_size = os.path.getsize(ours)
    # ffmpeg's variable rate misses its average by up to a quarter, and on still pictures it cannot
    # come down to small averages at all: its target is corrected (from how its size answered the
    # last change) until its stream is within 3 % of ours, or until two of its streams lie on
    # either side of ours, whose PSNR is then read off the line between them (PSNR against the
    # logarithm of the size): both are compared at the same size.
    tries = []
    for attempt in range(1 if constant else 6):
        path = f"{theirs}.{attempt}"
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{w}x{h}",
             "-r", "25", "-i", raw, "-threads", "1", "-c:v", codec, "-g", "15", "-bf", "2", "-b:v", str(target)] +
            (["-minrate", str(target)] if constant else []) +
            ["-maxrate", str(rate or peak), "-bufsize", str(vbv * 16384), "-f", codec, path])
        tries.append((target, os.path.getsize(path), path))
        if abs(ours_size / tries[-1][1] - 1) < 0.03:
            break
        if any(t[1] > ours_size for t in tries) and any(t[1] < ours_size for t in tries):
            break
        slope = 1.0
        if len(tries) > 1 and tries[-1][0] != tries[-2][0] and tries[-1][1] != tries[-2][1]:
            slope = min(2.0, max(0.2, math.log(tries[-1][1] / tries[-2][1]) / math.log(tries[-1][0] / tries[-2][0])))
        target = max(16000, min(int(target * (ours_size / tries[-1][1]) ** (1 / slope)), peak))
    nearest = min(tries, key=lambda t: abs(math.log(t[1] / ours_size)))
    os.replace(nearest[2], theirs)
    tries = [(t[0], t[1], theirs if t is nearest else t[2]) for t in tries]
    their = psnr(theirs, raw, w, h)
    their_bytes, match = nearest[1], "="
    if abs(ours_size / nearest[1] - 1) >= 0.03:
        above = min((t for t in tries if t[1] > ours_size), key=lambda t: t[1], default=None)
        below = max((t for t in tries if t[1] < ours_size), key=lambda t: t[1], default=None)
        if above and below:
            a, b = psnr(above[2], raw, w, h), psnr(below[2], raw, w, h)
            share = math.log(ours_size / below[1]) / math.log(above[1] / below[1])
            their = tuple(vb + (va - vb) * share for va, vb in zip(a, b))
            their_bytes, match = ours_size, "~"
        else:
            match = "!"
    for t in tries:
        if t[2] != theirs and os.path.exists(t[2]):
            os.remove(t[2])
    (our_all, our_y, our_c), (their_all, their_y, their_c) = psnr(ours, raw, w, h), their
    return dict(name=name, kind=kname, ours=our_all, theirs=their_all, our_y=our_y, our_c=our_c, their_y=their_y,
                their_c=their_c, match=match,
                our_types=per_type(ours, raw, w, h), their_types=per_type(theirs, raw, w, h),
                our_bytes=ours_size, their_bytes=their_bytes, recoded=recoded,
                under=under, peak=our_peak, rate=our_rate, pictures=count)


def main():
    encode, work = sys.argv[1], sys.argv[2]
    which = sys.argv[3] if len(sys.argv) > 3 else "all"
    kinds = [int(k) for k in sys.argv[4].split(",")] if len(sys.argv) > 4 else sorted(KINDS)
    os.makedirs(work, exist_ok=True)
    sets = {"tune": TUNE, "held": HELD}
    only = sys.argv[5].split(",") if len(sys.argv) > 5 else None
    chosen = [(s, n, a) for s, inputs in sets.items() if which in (s, "all") for n, a in inputs.items()
              if not only or n in only]
    # The sources first (one writer a file), then the codings three at a time.
    for _, n, a in chosen:
        for k in kinds:
            y4m(make_source(work, n, a, KINDS[k][1], KINDS[k][2]), KINDS[k][1], KINDS[k][2])
    jobs = [(s, n, a, k) for s, n, a in chosen for k in kinds]
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        results = list(pool.map(lambda j: (j[0], one(encode, work, j[1], j[2], j[3])), jobs))
    # Kept for comparing one coder's run with another's.
    with open(f"{work}/results.json", "w") as out:
        json.dump(results, out)
    print(f"{'set':5} {'input':9} {'motion':6} {'kind':6} {'ours dB':>8} {'ffmpeg':>7} {'diff':>6} {'ours Y':>7}"
          f" {'ffm Y':>6} {'ours C':>7} {'ffm C':>6} {'ours kB':>8} {'ffm kB':>8} {'kbit/s':>7} {'peak 1s':>8}"
          f" {'late':>4} {'recoded':>7}")
    worst, by_plane = {}, {}
    for s, r in results:
        d = r["ours"] - r["theirs"]
        motion = "beyond" if r["name"] in BEYOND else "within"
        worst.setdefault((s, motion, r["kind"]), []).append(d)
        by_plane.setdefault((s, r["kind"]), []).append((d, r["our_y"] - r["their_y"], r["our_c"] - r["their_c"]))
        print(f"{s:5} {r['name']:9} {motion:6} {r['kind']:6} {r['ours']:8.2f} {r['theirs']:7.2f} {d:+6.2f} "
              f"{r['our_y']:7.2f} {r['their_y']:6.2f} {r['our_c']:7.2f} {r['their_c']:6.2f} "
              f"{r['our_bytes'] / 1000:8.0f} {r['their_bytes'] / 1000:7.0f}{r['match']} {r['rate'] / 1000:7.0f} "
              f"{r['peak'] / 1000:8.0f} {r['under']:4d} {r['recoded']:4d}/{r['pictures']}")
    print()
    print(f"{'set':5} {'input':9} {'kind':6} type {'ours dB':>8} {'ffmpeg':>7} {'ours kB':>8} {'ffm kB':>7}")
    for s, r in results:
        for t in "IPB":
            if t in r["our_types"] and t in r["their_types"]:
                o, f = r["our_types"][t], r["their_types"][t]
                print(f"{s:5} {r['name']:9} {r['kind']:6} {t:4} {o[0]:8.2f} {f[0]:7.2f} {o[1]:8.1f} {f[1]:7.1f}")
    print()
    for (s, motion, k), ds in sorted(worst.items()):
        print(f"{s:5} {motion:6} {k:6} worst {min(ds):+.2f} dB, mean {sum(ds) / len(ds):+.2f} dB over {len(ds)}")
    print()
    for (s, k), ds in sorted(by_plane.items()):
        n = len(ds)
        print(f"{s:5} {k:6} ours minus ffmpeg, mean over {n}: all {sum(d[0] for d in ds) / n:+.2f} dB, "
              f"Y {sum(d[1] for d in ds) / n:+.2f} dB, chroma {sum(d[2] for d in ds) / n:+.2f} dB; "
              f"worst all {min(d[0] for d in ds):+.2f}")


if __name__ == "__main__":
    main()
