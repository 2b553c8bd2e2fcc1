#!/usr/bin/env bash
# The release program started on each hostile settings file or project of the real-program test, in
# a fresh home on a virtual display: the time from the start to the first painted window, from
# SIGTERM to the exit, and the peak resident size, against a plain start of the same program. Each
# file must answer within 1 s and 256 MB (a project given on the command line is read before the
# window shows, so its time is in the window's).
# Rounds are interleaved (every case once a round, the order rotated); the table gives the medians,
# the slowest round and the largest peak, with the processor time of the whole run (user and system,
# all threads), which a loaded machine disturbs less than the wall clock.
#   bench/hostile_files.sh [rounds, default 5] [build folder, default the bench build's]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
build="${2:-}"
if [ -z "$build" ]; then
  bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target tavelor program_data storyproject -j3 >/dev/null
  build=build/bench
fi

# The times only on a quiet machine (the runner's load rule).
python3 bench/rounds.py wait
python3 - "$rounds" "$(realpath "$build")" <<'PY'
import os, random, re, select, shutil, signal, statistics, subprocess, sys, tempfile, time
count, build = int(sys.argv[1]), sys.argv[2]
program, storyproject = build + "/bin/tavelor", build + "/bin/storyproject"
xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                        stdout=subprocess.PIPE)
display = ":" + xvfb.stdout.readline().decode().strip()
WAIT = 120
work = tempfile.mkdtemp()


def run(home, arguments=()):
    """(seconds to the first painted window, seconds from SIGTERM to the exit, peak MB, exit code,
    processor seconds of the whole run)."""
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    ready, tell = os.pipe()
    env["TAVELOR_READY_FD"] = str(tell)
    start = time.monotonic()
    process = subprocess.Popen([program, *arguments], env=env, pass_fds=(tell,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(tell)
    painted = select.select([ready], [], [], WAIT)[0] and os.read(ready, 1) == b"1"
    window = time.monotonic() - start
    os.close(ready)
    start = time.monotonic()
    process.send_signal(signal.SIGTERM)
    deadline = start + WAIT
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            break
        if time.monotonic() > deadline:
            process.kill()
            pid, status, usage = os.wait4(process.pid, 0)
            break
        time.sleep(0.002)
    process.returncode = 0  # reaped here
    closed = time.monotonic() - start
    return ((window if painted else float("inf")), closed, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status),
            usage.ru_utime + usage.ru_stime)


def fresh_home():
    """A home whose data folder a first start has seeded."""
    home = tempfile.mkdtemp(dir=work)
    run(home)
    return home, home + "/data/Dravisk"


def put(path, text):
    with open(path, "w" if isinstance(text, str) else "wb") as f:
        f.write(text)


def replace_key(text, key, value):
    at = text.index(key + "=")
    end = text.index("\n", at)
    return text[:at] + key + "=" + value + text[end:]


def main_cfg(data):
    with open(data + "/Main.cfg") as f:
        return f.read()


# Each case changes a seeded home and answers the program's arguments.
def plain(home, data):
    return []


def ten_mb_value(home, data):
    put(data + "/Main.cfg", replace_key(main_cfg(data), "MainWndWidth", "1" * (10 << 20)))
    return []


def every_number(home, data):
    put(data + "/Main.cfg", re.sub(r"[0-9]+", "2147483647", main_cfg(data)))
    return []


def fifo(home, data):
    os.remove(data + "/Main.cfg")
    os.mkfifo(data + "/Main.cfg")
    return []


def dev_zero(home, data):
    os.remove(data + "/Main.cfg")
    os.symlink("/dev/zero", data + "/Main.cfg")
    return []


def random_bytes(home, data):
    put(data + "/Main.cfg", random.Random(12345).randbytes(4096))
    return []


def watched_total(home, data):
    put(data + "/MediaDetect.cfg", "[Main]\nTotal=2147483647\n")
    return []


def absent_folders(home, data):
    nodes = "".join(f"[Node{i}]\nPath={home}/absent/{i}\nStatus=2\n" for i in range(100000))
    put(data + "/MediaDetect.cfg", "[Main]\nTotal=100000\n" + nodes)
    return []


def tiny_sections(home, data):
    text = "[Main]\nTotal=100\n" + "".join(f"[N{i}]\nP=/\n" for i in range(1500000))
    put(data + "/MediaDetect.cfg", text[:16000000])
    return []


def layout_lines(home, data):
    with open(data + "/layout.cfg") as f:
        text = f.read()
    at = text.index("\n", text.index("[thumbnail00]")) + 1
    lines = "".join(f"{n:02d}_FieldID=256\n{n:02d}_Width=168\n" for n in range(2, 100000))
    put(data + "/layout.cfg", text[:at] + lines + text[at:])
    return []


def log_name(home, data):
    put(data + "/log.cfg", "[AddMedia]\nImporting=1\nFileName=/" + "f" * (10 << 20) + "\n")
    return []


def titles(n):
    def make(home, data):
        path = home + "/titles.hws"
        subprocess.run([storyproject, path, "-text", str(n)], check=True)
        return [path]
    return make


def two_hundred_mb(home, data):
    path = home + "/big.hws"
    subprocess.run([storyproject, path, "-text", "3"], check=True)
    with open(path, "ab") as f:
        f.truncate(200 << 20)
    return [path]


def made(make, home, data):
    """Runs a case's maker in a child process and answers its arguments: a child's peak size
    starts from its parent's, so this process must not keep the megabytes of a hostile file."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        os.write(write, "\0".join(make(home, data)).encode())
        os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        text = f.read().decode()
    os.waitpid(pid, 0)
    return text.split("\0") if text else []


cases = [
    ("plain start", plain),
    ("Main.cfg, a 10 MB value", ten_mb_value),
    ("Main.cfg, every number 2147483647", every_number),
    ("Main.cfg, a fifo", fifo),
    ("Main.cfg, a link to /dev/zero", dev_zero),
    ("Main.cfg, random bytes", random_bytes),
    ("MediaDetect.cfg, Total=2147483647", watched_total),
    ("MediaDetect.cfg, 100,000 absent folders", absent_folders),
    ("MediaDetect.cfg, 16 MB of tiny sections", tiny_sections),
    ("layout.cfg, 100,000 field lines", layout_lines),
    ("log.cfg, a 10 MB file name", log_name),
    ("project, 20,000 titles (the most taken)", titles(20000)),
    ("project, 32,768 titles", titles(32768)),
    ("project, 200 MB", two_hundred_mb),
]

with open("/proc/loadavg") as f:
    load_before = " ".join(f.read().split()[:3])
got = {name: [] for name, _ in cases}
for r in range(count + 1):
    k = r % len(cases)
    for name, make in cases[k:] + cases[:k]:
        home, data = fresh_home()
        arguments = made(make, home, data)
        measured = run(home, arguments)
        shutil.rmtree(home, ignore_errors=True)
        if r > 0:  # the first round warms the caches
            got[name].append(measured)
        print(f"round {r}: {name}: window {measured[0]:.3f} s, close {measured[1]:.3f} s, "
              f"peak {measured[2]:.0f} MB, exit {measured[3]}, processor {measured[4]:.3f} s", file=sys.stderr, flush=True)
with open("/proc/loadavg") as f:
    load_after = " ".join(f.read().split()[:3])
xvfb.terminate()
shutil.rmtree(work, ignore_errors=True)

print(f"\nThe release program on hostile files: the median of {count} rounds [slowest], the largest peak; "
      "the bound is 1 s and 256 MB")
width = max(len(name) for name, _ in cases)
print(f"{'file':{width}}  {'to window, s':>18}  {'to exit, s':>18}  {'processor s':>11}  {'peak MB':>7}  exit codes")
base = [statistics.median(m[i] for m in got["plain start"]) for i in (0, 1)]
late = []
for name, _ in cases:
    m = got[name]
    window, close, cpu = [x[0] for x in m], [x[1] for x in m], [x[4] for x in m]
    peak = max(x[2] for x in m)
    codes = sorted({x[3] for x in m})
    print(f"{name:{width}}  {statistics.median(window):8.3f} [{max(window):7.3f}]  "
          f"{statistics.median(close):8.3f} [{max(close):7.3f}]  {statistics.median(cpu):11.3f}  {peak:7.0f}  {','.join(map(str, codes))}")
    if name != "plain start" and (statistics.median(window) - base[0] > 1 or statistics.median(close) - base[1] > 1
                                  or peak > 256):
        late.append(name)
print(f"load {load_before} before, {load_after} after; {os.cpu_count()} processors; not pinned (the program "
      "starts threads of its own)")
print("over 1 s beyond a plain start's window or exit, or over 256 MB: " + (", ".join(late) or "none"))
PY
