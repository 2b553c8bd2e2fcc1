#!/usr/bin/env bash
# Tagging in a library of 100,000 media, warm cache: what the window's thread waits for each edit
# when the library's changes are made in memory and written on the save writer's thread, against
# the same edit followed by the whole save on the window's thread (what the tag panel did), in
# interleaved rounds (bench/rounds.py, loop against loop; the goal: ours / whole save at most 0.5).
# Each edit is saved on its own (edits slower than the save's delay of 500 ms): a run of 50 tagged
# pictures costs the window's thread at most 50 times the first figure. The writer's own time for
# one save is printed beside.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_media_library -j3 >/dev/null
python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_media_library"
run = rounds.Runner("A tag given in a library of 100,000 media and saved, the window's thread, ms")
run.case("edit and its save", rounds.GBench(bench, "BM_EditSavedBeside"),
         [("whole save on the window's thread", rounds.GBench(bench, "BM_EditSavedOnWindowThread"))])
written = rounds.GBench(bench, "BM_EditSaveWritten").measure()[0]
run.note("the writer's thread, from the edit to the files in place: %.1f ms a save" % (written * 1e3))
run.print()
PY
