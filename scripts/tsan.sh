#!/usr/bin/env bash
# Threads under ThreadSanitizer, one suite at a time, built in build/tsan. Not part of
# scripts/test.sh: the instrumented build takes a while.
#   scripts/tsan.sh [suite] [gtest filter, default the suite's] [repeat count, default 3]
# Suites:
#   players  the players' threads: play, pause, seek, step and stop in bursts, the music thread,
#            the preview players (the default suite)
#   devices  the camera's download thread (joined, stopped, deleting only checked copies) and the
#            scanner's reads
#   movie    the movie output job's thread, its reports and the progress window's cancel question
#            (not the ten-minute stream, which takes long instrumented)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt
suite=players
case "${1:-}" in players | devices | movie) suite="$1"; shift ;; esac
case "$suite" in
  players) target=test_sequence_engine default="SequencePlayer.*:SequenceMusic.*:PreviewPlayers.*" ;;
  devices) target=test_import_model default="CameraImport.*:ScannerImport.*:FlashDisks.*" ;;
  movie) target="test_movie test_movieoutput" default="MovieOutputJob.*:SaveMovieFile.*:-*OverTenMinutes" ;;
esac
filter="${1:-$default}"
repeat="${2:-3}"
# A release build of everything else (shared with the release preset through ccache), with each
# suite's threads and the tests instrumented (tests/*/CMakeLists.txt say which libraries).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELOR_TESTS=ON -DTAVELOR_SANITIZE=OFF \
  -DTAVELOR_TSAN_PLAYERS=ON -DTAVELOR_TSAN_DEVICES=ON -DTAVELOR_TSAN_MOVIE=ON >/dev/null
cmake --build build/tsan --target $target -j "${TSAN_JOBS:-3}"
# A report fails the run; the system's libraries (SDL, Qt, FFmpeg) are not instrumented, so their
# own threads are left out of the reports by tests/tsan.supp.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}"
# One process a run: SANE's test scanner keeps its options within a process, as ctest's one test
# a process never sees.
for run in $(seq "$repeat"); do
  for program in $target; do
    (cd build/tsan && "./bin/$program" --gtest_filter="$filter" --gtest_brief=1)
  done
done
echo "ThreadSanitizer: no report over $repeat runs of $filter"
