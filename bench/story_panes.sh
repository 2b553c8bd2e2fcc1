#!/usr/bin/env bash
# The storyboard editor's panes against their limits (no other program has these panes):
#  - the text pane's font list (the families of fontconfig's index with characters), one process
#    holding only the listing (bench_font_list), against `fc-list : family` in interleaved rounds
#    (bench/rounds.py), process against process (goal: within 2x);
#  - a live caption change drawn into a 720 x 576 preview frame (goal: under 100 ms);
#  - project settings applied to a storyboard of 500 clips (goal: under 200 ms).
#   bench/story_panes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_story_panes bench_font_list -j2 >/dev/null
bench=build/bench/bin/bench_story_panes
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 2>/dev/null |
  grep -E "^(Benchmark|BM_.*_median)"
echo "Goals: BM_CaptionChange under 100 ms, BM_ApplyProjectSettings under 200 ms."

python3 - <<'PY'
import sys
sys.path.insert(0, "bench")
import rounds
bench = "build/bench/bin/bench_font_list"
run = rounds.Runner("The font list, ms per process (goal: within 2x)")
# Start-up (a run that answers at once) is taken out of both sides.
run.case("font families", rounds.Process([bench], startup=[bench, "--startup"]),
         [("fc-list : family", rounds.Process(["fc-list", ":", "family"], startup=["fc-list", "--version"]))])
run.print()
PY
