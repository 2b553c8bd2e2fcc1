#!/usr/bin/env bash
# Processor time of playing a 720x576 MPEG-2 file with sound for 60 s on a virtual display, process
# against process with `ffplay` showing the same file in a window of the same size (SDL's dummy sound
# for both): the preview player window (`playerwindow FILE -`) and the browser's in-cell preview
# (the program started on a temporary home with the file's folder, its cell clicked once). Each
# side's user and system time is read from /proc over the 60 s after play began (a 2 s settling
# first), ours against ffplay in interleaved rounds (bench/rounds.py; the first round warms up and is
# dropped). Needs Xvfb and xdotool (bench/packages.txt).
#   bash bench/playback_cpu.sh [rounds, 3]   (builds the release targets it needs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=${1:-3}
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target tavelor playerwindow -j3 >/dev/null
bin="$root/build/release/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clips"
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=720x576:rate=25:duration=75" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=75" -vf noise=alls=5:allf=t:all_seed=3 \
  -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -c:a mp2 -b:a 192k -f vob "$work/clips/clip.mpg"
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
# A window manager maximises the program's window, so its first cell is where the click goes.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c 'command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & sleep 1; }
  exec python3 - "$@"' python3 "$bin" "$work" "$rounds" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, time
bin, work, rounds_asked = sys.argv[1], sys.argv[2], int(sys.argv[3])
clip = f"{work}/clips/clip.mpg"
tick = os.sysconf("SC_CLK_TCK")

def cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick  # utime + stime of the process, all threads

def over_60s(pid):
    time.sleep(2)
    start = cpu(pid)
    time.sleep(60)
    return cpu(pid) - start

def stop(p):
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill(); p.wait()

def ffplay():
    p = subprocess.Popen(["ffplay", "-loglevel", "quiet", "-x", "465", "-y", "300", clip],
                         stdin=subprocess.DEVNULL)
    try:
        return over_60s(p.pid)
    finally:
        stop(p)

def player_window():
    p = subprocess.Popen([f"{bin}/playerwindow", clip, "-", "play"], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return over_60s(p.pid)
    finally:
        stop(p)

def in_cell():
    home = f"{work}/home"
    shutil.rmtree(home, ignore_errors=True)
    # Not a first start: no welcome pages over the window.
    os.makedirs(f"{home}/data/Dravisk")
    with open(f"{home}/data/Dravisk/Main.cfg", "w") as f:
        f.write("[UIConfig]\nVersion=1500\nFirstLaunch=0\n")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache")
    p = subprocess.Popen([f"{bin}/tavelor", f"{work}/clips"], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(12)  # the import and its thumbnail
        # A loaded machine may take longer to show the window at all.
        for _ in range(240):
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Tavelor"],
                                    capture_output=True, text=True).stdout.split()
            if window or p.poll() is not None:
                break
            time.sleep(0.5)
        if not window:
            raise RuntimeError("the program's window did not show")
        subprocess.run(["xdotool", "mousemove", "--window", window[0], "340", "230", "click", "1"], check=True)
        if os.environ.get("BENCH_SHOT"):
            time.sleep(3)
            subprocess.run(["import", "-window", "root", os.environ["BENCH_SHOT"]])
        return over_60s(p.pid)
    finally:
        stop(p)

# The players run threads of their own beside the X server: the sides are not pinned.
os.environ.setdefault("BENCH_PIN", "none")
# The runner names its results after the script among its parent's arguments: here xvfb-run is the parent.
os.environ.setdefault("BENCH_SCRIPT", "playback_cpu")
sys.path.insert(0, "bench")
import rounds
run = rounds.Runner("Playing a 720x576 MPEG-2 file with sound, processor time over 60 s of play, s", unit="s")
for work_name, side in (("player window", player_window), ("in-cell preview", in_cell)):
    run.case(work_name, rounds.Call(side), [("ffplay", rounds.Call(ffplay))], rounds=rounds_asked)
run.print()
PY
