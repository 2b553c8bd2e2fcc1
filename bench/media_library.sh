#!/usr/bin/env bash
# The library manager over 100,000 media, warm cache (the files are read once before timing): the
# whole load (four files, tree check, thumbnail page check) against SQLite reading the same rows, at
# a start whose backup is current and at one after a session that saved (the backup replaced; the
# load writes it on a thread of its own, so it is timed apart as a part), in interleaved rounds
# (bench/rounds.py, loop against loop; the goal: ours / SQLite at most 0.6); then each part of the load alone, a text search and the sort by each of the seven keys
# (the goal: each under 100 ms), whole and up to its first page of 2,000 (what the browser waits for
# before it draws a sorted list).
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
run = rounds.Runner("The library over 100,000 media, 20 value columns, ms")
sqlite = [("SQLite rows", rounds.GBench(bench, "BM_SqliteLoad"))]
run.case("load of 100,000 media", rounds.GBench(bench, "BM_LibraryLoad"), sqlite)
run.case("load after a saving session", rounds.GBench(bench, "BM_LibraryLoadAfterSave"), sqlite)
# The parts, the search and the sorts once each, in one process (the library is made once).
import json, subprocess, tempfile
with tempfile.NamedTemporaryFile(suffix=".json") as out:
    subprocess.run([bench, "--benchmark_filter=BM_LoadPart|BM_SearchText|BM_Sort/|BM_SortFirstPage/", "--benchmark_out=" + out.name,
                    "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ms = {b["name"]: b["real_time"] for b in json.load(open(out.name))["benchmarks"]}
parts = [("Tag.tab", "BM_LoadPartTags"), ("Media.hmd", "BM_LoadPartMedia"), ("tree read and checked", "BM_LoadPartTree"),
         ("thumbnail pages checked", "BM_LoadPartPages"), ("backup found current", "BM_LoadPartBackup/0"),
         ("backup replaced", "BM_LoadPartBackup/1")]
run.note("(the backup is written on a thread of its own beside the start: its parts are not in the loads above)")
for name, bm in parts:
    run.note("load part, %-24s %7.1f ms" % (name, ms[bm]))
run.note("search: text in tag names and built-in texts %.1f ms" % ms["BM_SearchText"])
keys = ["name", "date taken", "size", "created", "modified", "field text", "dimensions"]
for k, key in enumerate(keys):
    t = ms[f"BM_Sort/{k}"]
    run.note("sort by %-10s %6.1f ms%s, its first page of 2,000 %5.1f ms" % (key, t, "" if t < 100 else " (goal < 100 ms)",
                                                                           ms[f"BM_SortFirstPage/{k}"]))
run.print()
PY
