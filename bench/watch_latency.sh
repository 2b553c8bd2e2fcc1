#!/usr/bin/env bash
# From a file's close in a watched folder to the folder monitor's message, against inotifywait
# reporting the same close, in interleaved rounds (bench/rounds.py): each round one run of
# bench_watch_latency in which both watch the folder at once (100 pictures written and closed one by
# one), so that load hits both alike; each side's figure is its median time from the file's open to
# its report in that run (from the close a watcher can report before close() returns, below zero).
# Goal: ours at most 50 ms later than inotifywait after the close (printed under the table).
#   bash bench/watch_latency.sh        BENCH_ROUNDS=3 by default
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_watch_latency -j3 >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export BENCH_ROUNDS=${BENCH_ROUNDS:-3}

python3 - build/bench/bin/bench_watch_latency "$folder" <<'PY'
import re, statistics, subprocess, sys, tempfile
sys.path.insert(0, "bench")
import rounds
program, folder = sys.argv[1], sys.argv[2]

class Together:
    """One run measures both sides at once: whichever side the round asks first runs it, the other
    takes the figure the same run gave."""
    def __init__(self):
        self.kept, self.differences = {}, []
    def side(self, which):
        def measure():
            if which not in self.kept:
                # A new folder each run: the monitor reports a file it has not seen, not one rewritten.
                out = subprocess.run([program, tempfile.mkdtemp(dir=folder), "100"], check=True, capture_output=True,
                                     text=True).stdout
                close = re.search(r"ours - inotifywait median ([-0-9.]+)", out)
                opened = re.search(r"open to report, ms: ours median ([0-9.]+); inotifywait median ([0-9.]+)", out)
                if not close or not opened:
                    raise SystemExit("bench_watch_latency printed no figures: " + out)
                self.kept = {"ours": float(opened.group(1)) / 1e3, "peer": float(opened.group(2)) / 1e3}
                self.differences.append(float(close.group(1)))
            return self.kept.pop(which)
        return measure

pair = Together()
run = rounds.Runner("From a file's open in a watched folder to its report, median of 100 files, ms")
run.case("write and close to the folder monitor's report", rounds.Call(pair.side("ours")),
         [("inotifywait", rounds.Call(pair.side("peer")))])
run.note("from the close, ours - inotifywait, the median of the runs' medians: %.3f ms (goal at most 50 ms)"
         % statistics.median(pair.differences))
run.print()
PY
