#!/usr/bin/env bash
# Watched-folder changes taken in at the import's speed, through the program itself on a virtual
# display, in interleaved rounds (bench/rounds.py):
#  - ingestion: N pictures copied into the watched folder of the running program, from the first
#    copy to the trace's last "Watched: added" line, against the same N pictures imported from the
#    command line (from the start to "Import: finished", the start-up measured apart and taken
#    out);
#  - the close: the window closed (SIGTERM) right after N more pictures were copied in, to the
#    program's exit, against the close of the same program with nothing waiting.
# Pictures: 640 x 480 JPEGs, six generated ones copied under new names.
#   bench/watch_ingest.sh [pictures, default 1000] [rounds, default 3] [program, default the bench build's]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-1000}"
rounds="${2:-3}"
program="${3:-}"
if [ -z "$program" ]; then
  bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target tavelor program_data -j3 >/dev/null
  program=build/bench/bin/tavelor
fi
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
for i in 1 2 3 4 5 6; do
  /usr/bin/convert -seed "$i" -size 640x480 plasma: -blur 0x2 -quality 90 "$seeds/seed$i.jpg"
done

python3 - "$rounds" "$(realpath "$program")" "$count" "$seeds" <<'PY'
import os, shutil, signal, subprocess, sys, tempfile, time
sys.path.insert(0, "bench")
import rounds
count, program, pictures, seeds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
seed_files = sorted(os.path.join(seeds, f) for f in os.listdir(seeds))
xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                        stdout=subprocess.PIPE)
display = ":" + xvfb.stdout.readline().decode().strip()
WAIT = 600


def lines(trace, prefix):
    try:
        with open(trace, errors="replace") as f:
            return sum(1 for l in f if l.startswith(prefix))
    except FileNotFoundError:
        return 0


def wait_for(trace, prefix, n, process):
    deadline = time.monotonic() + WAIT
    while lines(trace, prefix) < n:
        if process.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"the program ended or hung before {n} lines '{prefix}'")
        time.sleep(0.01)


def copy_in(folder, n, first=0):
    for i in range(first, first + n):
        shutil.copyfile(seed_files[i % len(seed_files)], os.path.join(folder, f"IMG_{10000 + i}.jpg"))


class Program:
    """The program in a fresh home: with a watched folder, or importing the files given."""

    def __init__(self, arguments=(), watched=True):
        self.home = tempfile.mkdtemp()
        data = self.home + "/data/Dravisk"
        os.makedirs(data)
        self.trace = data + "/trace.txt"
        self.folder = self.home + "/Watched"
        os.makedirs(self.folder)
        with open(data + "/Main.cfg", "w") as f:
            f.write("[UIConfig]\nVersion=1500\nFirstLaunch=0\n")
        if watched:
            with open(data + "/MediaDetect.cfg", "w") as f:
                f.write(f"[Main]\nTotal=1\n[Node0]\nPath={self.folder}\nStatus=2\n")
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.home + "/data", XDG_CONFIG_HOME=self.home + "/config",
                   XDG_CACHE_HOME=self.home + "/cache", XDG_RUNTIME_DIR=self.home, DISPLAY=display,
                   QT_QPA_PLATFORM="xcb")
        self.start = time.monotonic()
        self.process = subprocess.Popen([program, *arguments], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def watching(self):
        # Watching begins after the start's comparison of the folder: a probe is told once it does.
        wait_for(self.trace, "Start: main window shown", 1, self.process)
        for i in range(400):
            shutil.copyfile(seed_files[0], os.path.join(self.folder, f"probe{i}.jpg"))
            deadline = time.monotonic() + 0.5
            while time.monotonic() < deadline:
                if lines(self.trace, "Watched: added ") > 0:
                    return lines(self.trace, "Watched: added ")
                time.sleep(0.01)
        sys.exit("the watched folder was never told")

    def close(self):
        start = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        seconds = time.monotonic() - start
        shutil.rmtree(self.home, ignore_errors=True)
        return seconds


def watched_ingest():
    p = Program()
    told = p.watching()
    start = time.monotonic()
    copy_in(p.folder, pictures)
    wait_for(p.trace, "Watched: added ", told + pictures, p.process)
    seconds = time.monotonic() - start
    p.close()
    return seconds


def imported(n):
    folder = tempfile.mkdtemp()
    copy_in(folder, n)
    p = Program([folder], watched=False)
    wait_for(p.trace, "Import: finished", 1, p.process)
    seconds = time.monotonic() - p.start
    p.close()
    shutil.rmtree(folder, ignore_errors=True)
    return seconds


def close_with(backlog):
    p = Program()
    p.watching()
    copy_in(p.folder, backlog)
    return p.close()


# The program's own threads (the import, the thumbnails, the watcher) and the X server do the work
# measured here by the wall clock: pinned to one processor of a loaded machine, every round counted
# as disturbed and was redone until the script gave no figure at all. Unpinned, the spread shows the
# load instead.
os.environ.setdefault("BENCH_PIN", "none")
run = rounds.Runner(f"Watched-folder changes: {pictures} pictures of 640 x 480 copied into the running program's "
                    "watched folder, s", unit="s")
run.case("taken in from the watched folder", rounds.Call(watched_ingest),
         [("imported from the command line", rounds.Call(lambda: imported(pictures), lambda: imported(1)))],
         rounds=count)
run.case(f"close right after {pictures} copies", rounds.Call(lambda: close_with(pictures)),
         [("close with nothing waiting", rounds.Call(lambda: close_with(0)))], rounds=count)
run.print()
xvfb.terminate()
PY
