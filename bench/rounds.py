"""Ours against peers in interleaved rounds: the runner every benchmark script with a peer uses.

Each case runs ours and every peer once a round, in an order rotated from round to round; the first
round warms the caches and is dropped; the figure is the median of the per-round ratios ours / peer,
with their min and max (below 1 we are faster). The sides run on the processor(s) the runner pins
itself to (the least busy at the start, or BENCH_PIN=2 / BENCH_PIN=2,3 / BENCH_PIN=none), and a round
during which other processes took more than a tenth of those processors is redone (as many redos as
rounds at most; rounds still disturbed after that are kept and counted in a note). The machine's load
before and after, and how many processors other processes kept busy, are printed under the table.
BENCH_ROUNDS sets the rounds (default 7), BENCH_MIN_TIME a Google Benchmark's least time (0.3 s).
Times taken on a busy machine do not reproduce: the runner starts only when the one-minute load is
under 2 (BENCH_MAX_LOAD), waiting up to BENCH_LOAD_WAIT seconds (600) for it and refusing after that;
BENCH_BUSY=1 runs at any load, and the table then says it was taken busier. A script that times
without the runner waits the same way through `python3 bench/rounds.py wait`.
Every table printed is also kept, with the commit measured and the machine's load, in
bench/results/<script>.json (the bench script that ran the runner; BENCH_SCRIPT names it otherwise,
BENCH_RESULTS=none keeps nothing); bench/readme_table.py makes the README's table from those files.

A side is one of:
  Loop(argv)              a program that times its own loop and prints the seconds first (loop
                          against loop: no start-up in the figure)
  GBench(binary, name)    one Google Benchmark of a program, read from its JSON (loop against loop)
  Process(argv, startup)  a whole process, wall clock; `startup` is the same program on a token input,
                          timed in the same rounds, reported apart and taken out of the figure
  Call(function, startup) a Python function that returns the seconds it measured, as Process

    import sys; sys.path.insert(0, "bench"); import rounds
    run = rounds.Runner("MPEG-2 decoding, ms per stream")
    run.case("cif", rounds.GBench(bench, "ours_yuv/cif.m2v/0"), [("libavcodec", rounds.GBench(bench, ...))])
    run.print()

Only the Python standard library; Linux (/proc/stat, /proc/loadavg, sched_setaffinity).
"""

import datetime
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "7"))
# The one-minute load above which no figure is taken unless BENCH_BUSY=1.
MAX_LOAD = float(os.environ.get("BENCH_MAX_LOAD", "2"))
# Share of a pinned processor other processes may take during a round before it is redone.
DISTURBED = 0.10


def _cpu_ticks():
    """Per processor: (busy, total) clock ticks since boot."""
    ticks = {}
    with open("/proc/stat") as f:
        for line in f:
            m = re.match(r"cpu(\d+) (.*)", line)
            if m:
                v = list(map(int, m.group(2).split()))
                idle = v[3] + (v[4] if len(v) > 4 else 0)
                ticks[int(m.group(1))] = (sum(v[:8]) - idle, sum(v[:8]))
    return ticks


def _loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def wait_for_quiet():
    """Waits until the one-minute load is under MAX_LOAD, at most BENCH_LOAD_WAIT seconds; then
    exits with an error, unless BENCH_BUSY=1. Answers whether the load was above MAX_LOAD at the
    start of the figures."""
    busy_ok = os.environ.get("BENCH_BUSY") == "1"
    deadline = time.monotonic() + float(os.environ.get("BENCH_LOAD_WAIT", "600"))
    told = False
    while True:
        load = float(_loadavg().split()[0])
        if load < MAX_LOAD:
            return False
        if busy_ok:
            print(f"load {load:.2f}, above {MAX_LOAD:g}: measuring anyway (BENCH_BUSY=1), the table says so",
                  file=sys.stderr, flush=True)
            return True
        if time.monotonic() >= deadline:
            raise SystemExit(f"load {load:.2f} stayed above {MAX_LOAD:g}: no figures taken (BENCH_BUSY=1 measures "
                             "anyway and marks the table; BENCH_LOAD_WAIT sets the wait)")
        if not told:
            print(f"load {load:.2f}, waiting for it to fall under {MAX_LOAD:g}...", file=sys.stderr, flush=True)
            told = True
        time.sleep(5)


def _our_cpu():
    """Processor seconds of the runner and the sides it ran."""
    return sum(r.ru_utime + r.ru_stime for r in map(resource.getrusage, (resource.RUSAGE_SELF, resource.RUSAGE_CHILDREN)))


def _pick_processors(count):
    given = os.environ.get("BENCH_PIN", "")
    if given == "none":
        return None
    if given:
        return {int(c) for c in given.split(",")}
    a = _cpu_ticks()
    time.sleep(0.5)
    b = _cpu_ticks()
    allowed = os.sched_getaffinity(0)
    idle = sorted((c for c in b if c in allowed), key=lambda c: ((b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]), -c))
    return set(idle[:count])


def _run(argv, env, capture):
    full_env = dict(os.environ, **(env or {}))
    start = time.monotonic()
    done = subprocess.run(argv, env=full_env, check=True, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE if capture else subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start, (done.stdout.decode() if capture else "")


def _escape(name):
    # Python's re.escape also escapes "-", which the benchmark library's regular expressions refuse.
    return re.sub(r"([.^$|?*+()\[\]{}\\])", r"\\\1", name)


class Loop:
    """A program that times its own work and prints the seconds as the first number of its output."""

    def __init__(self, argv, env=None):
        self.argv, self.env = [str(a) for a in argv], env

    def measure(self):
        _, out = _run(self.argv, self.env, True)
        return float(out.split()[0]), None


class GBench:
    """One Google Benchmark of a program: the real time of one iteration, read from its JSON."""

    def __init__(self, binary, name, env=None, min_time=None):
        self.binary, self.name, self.env = str(binary), name, env
        self.min_time = min_time or os.environ.get("BENCH_MIN_TIME", "0.3")

    def measure(self):
        # The JSON goes to a file of its own: a program may print more, or report to the console its way.
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            # A fixed iteration count and timing by the wall clock or by hand add to the name.
            _run([self.binary, "--benchmark_filter=^" + _escape(self.name) + "(/iterations:[0-9]+)?(/real_time|/manual_time)?$",
                  "--benchmark_out=" + out.name, "--benchmark_out_format=json",
                  "--benchmark_min_time=" + str(self.min_time)], self.env, False)
            text = out.read()
            runs = json.loads(text)["benchmarks"] if text.strip() else []
        runs = [b for b in runs if b.get("run_type", "iteration") == "iteration"]
        if not runs:
            raise SystemExit(f"{self.binary}: no benchmark named {self.name}")
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
        return runs[0]["real_time"] * unit, None


class Process:
    """A whole process, wall clock; with `startup`, the same program on a token input, run three
    times in the same round (the least counts), whose median over the rounds is taken out of the
    figure and reported apart."""

    def __init__(self, argv, startup=None, env=None):
        self.argv, self.env = [str(a) for a in argv], env
        self.startup = [str(a) for a in startup] if startup else None

    def measure(self):
        wall, _ = _run(self.argv, self.env, False)
        if not self.startup:
            return wall, None
        return wall, min(_run(self.startup, self.env, False)[0] for _ in range(3))


class Call:
    """A Python function returning the seconds it measured itself; `startup`, another one, as for
    Process."""

    def __init__(self, function, startup=None):
        self.function, self.startup = function, startup

    def measure(self):
        return self.function(), (min(self.startup() for _ in range(3)) if self.startup else None)


def _fmt(seconds, unit):
    value = seconds * {"s": 1, "ms": 1e3, "us": 1e6}[unit]
    return f"{value:.3g}" if value < 100 else f"{value:.0f}"


class Runner:
    def __init__(self, title, rounds=None, threads=1, unit="ms"):
        self.title, self.unit = title, unit
        self.rounds = rounds or ROUNDS
        self.rows, self.notes, self.startups = [], [], []
        self.redone = self.kept_disturbed = 0
        self.others = []  # processors other processes kept busy, machine-wide, per round
        self.taken_busy = wait_for_quiet()
        self.pinned = _pick_processors(threads)
        if self.pinned:
            os.sched_setaffinity(0, self.pinned)
        self.load_before = _loadavg()

    def _round(self, sides):
        """Each side once in the given order: {index: (seconds, startup)}, and whether others
        disturbed the pinned processors."""
        ticks, cpu, start = _cpu_ticks(), _our_cpu(), time.monotonic()
        got = {i: side.measure() for i, side in sides}
        after, ours, wall = _cpu_ticks(), _our_cpu() - cpu, time.monotonic() - start
        hz = os.sysconf("SC_CLK_TCK")
        busy = sum(after[c][0] - ticks[c][0] for c in after) / hz
        self.others.append(max(0.0, busy - ours) / wall)
        if not self.pinned:
            return got, False
        pinned_busy = sum(after[c][0] - ticks[c][0] for c in self.pinned) / hz
        return got, (pinned_busy - ours) / (wall * len(self.pinned)) > DISTURBED

    def case(self, work, ours, peers, unit=None, rounds=None):
        """Runs one case in rounds (the runner's count unless given) and adds its rows: `peers` is a
        list of (name, side)."""
        count = rounds or self.rounds
        sides = [ours] + [side for _, side in peers]
        times = [[] for _ in sides]
        startups = [[] for _ in sides]
        r, tries, kept = 0, 0, 0
        while r < count + 1:
            order = list(enumerate(sides))
            k = r % len(order)
            got, disturbed = self._round(order[k:] + order[:k])
            tries += 1
            if disturbed:
                if tries < 2 * (count + 1):
                    self.redone += 1
                    continue
                kept += 1
            if r > 0:  # the first round warms up
                for i, (seconds, startup) in got.items():
                    times[i].append(seconds)
                    if startup is not None:
                        startups[i].append(startup)
            r += 1
        # Start-up, where measured, comes out of every round's time as the median over the rounds:
        # one start-up timed in a busy round would otherwise swing the ratio of that round.
        names = ["ours"] + [name for name, _ in peers]
        for i, (name, s) in enumerate(zip(names, startups)):
            if s:
                start = statistics.median(s)
                times[i] = [t - start for t in times[i]]
                self.startups.append(f"{work}: {name} {_fmt(start, 'ms')} ms")
        for p, (name, _) in enumerate(peers, start=1):
            ratios = sorted(o / t for o, t in zip(times[0], times[p]))
            self.rows.append((work, statistics.median(times[0]), name, statistics.median(times[p]),
                              statistics.median(ratios), ratios[0], ratios[-1], unit or self.unit, count))
        self.kept_disturbed += kept
        for row in self.rows[-len(peers):]:
            # As it comes, on the error stream: a long run that fails later keeps what it measured.
            print(f"{row[0]}: ours {_fmt(row[1], row[7])}, {row[2]} {_fmt(row[3], row[7])} {row[7]}, "
                  f"{row[4]:.2f} [{row[5]:.2f}-{row[6]:.2f}]", file=sys.stderr, flush=True)

    def note(self, text):
        self.notes.append(text)

    def _keep(self, load_after, pinned, busy):
        _keep_table(self, load_after, pinned, busy)

    def print(self):
        load_after = _loadavg()
        widths = [max(len(r[0]) for r in self.rows), max(len(r[2]) for r in self.rows)]
        counts = sorted({r[8] for r in self.rows})
        print(f"\n{self.title}: ours / peer, the median of {' or '.join(map(str, counts))} rounds [min-max] "
              "(below 1 we are faster)")
        print(f"{'work':{widths[0]}}  {'ours':>8}  {'peer':{widths[1]}}  {'time':>8}  ratio [min-max]")
        for work, ours, name, peer, ratio, low, high, unit, _ in self.rows:
            print(f"{work:{widths[0]}}  {_fmt(ours, unit):>8}  {name:{widths[1]}}  {_fmt(peer, unit):>8}  "
                  f"{ratio:.2f} [{low:.2f}-{high:.2f}]")
        units = sorted({r[7] for r in self.rows})
        print(f"(times in {', '.join(units)}, medians)")
        for text in self.notes:
            print(text)
        if self.startups:
            print("start-up, measured apart and not in the figures: " + "; ".join(self.startups))
        pinned = ",".join(map(str, sorted(self.pinned))) if self.pinned else "none"
        busy = statistics.median(self.others) if self.others else 0.0
        print(f"load {self.load_before} before, {load_after} after; pinned to processor {pinned}; other processes "
              f"kept {busy:.1f} of {os.cpu_count()} processors busy (median of the rounds, max "
              f"{max(self.others, default=0):.1f})")
        if self.taken_busy:
            print(f"note: taken at a load above {MAX_LOAD:g}: the figures do not stand for a quiet machine")
        if self.redone:
            print(f"note: other processes took the pinned processor during {self.redone} round(s); "
                  "those rounds were redone")
        self._keep(load_after, pinned, busy)
        if self.kept_disturbed:
            print(f"note: {self.kept_disturbed} round(s) were disturbed as well and kept when the redos ran out: "
                  "the machine was busy, the spread shows how much")


def _script_name():
    """The bench script that ran this runner: BENCH_SCRIPT, else the shell script among the parent's
    arguments."""
    given = os.environ.get("BENCH_SCRIPT")
    if given:
        return given
    try:
        with open(f"/proc/{os.getppid()}/cmdline", "rb") as f:
            args = f.read().decode(errors="replace").split("\0")
    except OSError:
        return None
    scripts = [os.path.basename(a) for a in args if a.endswith(".sh")]
    return scripts[0][:-3] if scripts else None


def _commit():
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        head = subprocess.run(["git", "-C", here, "rev-parse", "--short=10", "HEAD"], check=True,
                              capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", here, "status", "--porcelain", "--untracked-files=no"], check=True,
                               capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"
    return head + ("+changes" if dirty else "")


def _keep_table(runner, load_after, pinned, busy):
    name = _script_name()
    if os.environ.get("BENCH_RESULTS") == "none" or not name:
        return
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".json")
    tables = []
    if os.path.exists(path):
        with open(path) as f:
            tables = [t for t in json.load(f) if t.get("title") != runner.title]
    tables.append({
        "script": name, "title": runner.title, "commit": _commit(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "load": [runner.load_before, load_after], "pinned": pinned, "busy": round(busy, 1),
        "processors": os.cpu_count(), "disturbed": runner.kept_disturbed, "max_load": MAX_LOAD,
        "taken_busy": runner.taken_busy,
        "rows": [{"work": w, "ours": o, "peer": n, "peer_time": p, "ratio": r, "min": lo, "max": hi, "unit": u,
                  "rounds": c} for w, o, n, p, r, lo, hi, u, c in runner.rows],
        "notes": runner.notes,
    })
    with open(path, "w") as f:
        json.dump(tables, f, indent=1)
        f.write("\n")



if __name__ == "__main__":
    # `python3 bench/rounds.py wait`: the runner's load rule for a script that times without it.
    if sys.argv[1:] != ["wait"]:
        raise SystemExit("usage: python3 bench/rounds.py wait")
    wait_for_quiet()
