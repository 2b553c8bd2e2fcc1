#!/usr/bin/env bash
# Builds the optimised benchmark of the left pane over 100,000 photo-like media and prints, in
# interleaved rounds (bench/rounds.py, loop against loop), each piece of work against the library
# call it is built on, and the two pieces with a limit alone:
#  - the media tree rebuilt with counts (about 10,000 nodes) against the library counting every
#    node's media; goal: within 1.5x;
#  - the whole library regrouped by a new field through the tree view against the library's
#    regrouping call; goal: at most 1.2x;
#  - one tag written to the 1,000 selected media of the current list through the tag panel against
#    the library's SetFieldValue loop (the list walked for the selected marks); goal: within 1.2x;
#  - the tag panel's search of three checked tags (goal under 50 ms) and a page of the year
#    calendar over the 100,000 dated media (goal under 30 ms).
# The library is made once into the temporary folder and removed at the end. Warm cache. On a quiet
# machine the run takes about three minutes; a busy one redoes disturbed rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_left_pane -j3 >/dev/null
seed="${TAVELOR_BENCH_SEED:-20240613}"
trap 'rm -rf "${TMPDIR:-/tmp}/bench-left-pane-$seed"' EXIT
export QT_QPA_PLATFORM=offscreen
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_left_pane"
run = rounds.Runner("100,000 media, warm cache, ms", rounds=5)
run.case("tree rebuild with counts", rounds.GBench(bench, "BM_TreeRebuild"),
         [("library's count loop", rounds.GBench(bench, "BM_CountLoop"))])
run.case("regroup by a new field", rounds.GBench(bench, "BM_Regroup"),
         [("library's regrouping", rounds.GBench(bench, "BM_LibraryRegroup"))])
run.case("one tag to 1,000 selected media", rounds.GBench(bench, "BM_TagWrite"),
         [("SetFieldValue loop", rounds.GBench(bench, "BM_SetFieldValueLoop"))])
run.note("goals: rebuild within 1.5x, regroup at most 1.2x, tag writes within 1.2x")
run.print()
for name, goal, what in (("BM_TagSearch", 50, "tag search, three checked tags"),
                         ("BM_CalendarYearPage", 30, "year calendar page")):
    ms = min(rounds.GBench(bench, name).measure()[0] for _ in range(3)) * 1e3
    print("%s: %.2f ms (goal under %d ms)" % (what, ms, goal))
PY
