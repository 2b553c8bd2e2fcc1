#!/usr/bin/env bash
# The players' threads under ThreadSanitizer: builds only the sequence tests in build/tsan with
# ThreadSanitizer and runs the player tests (play, pause, seek, step and stop in bursts, the music
# thread, the preview players). Not part of scripts/test.sh: the instrumented build takes a while.
#   scripts/tsan.sh [gtest filter, default the players' tests] [repeat count, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt
filter="${1:-SequencePlayer.*:SequenceMusic.*:PreviewPlayers.*}"
repeat="${2:-3}"
# A release build of everything else (shared with the release preset through ccache), with the
# sequence, the media graph and the tests instrumented.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELOR_TESTS=ON -DTAVELOR_SANITIZE=OFF \
  -DTAVELOR_TSAN_PLAYERS=ON >/dev/null
cmake --build build/tsan --target test_sequence -j "${TSAN_JOBS:-3}"
# A report fails the run; the system's libraries (SDL, Qt, FFmpeg) are not instrumented, so their
# own threads are left out of the reports by tests/tsan.supp.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}"
./build/tsan/bin/test_sequence --gtest_filter="$filter" --gtest_repeat="$repeat" --gtest_brief=1
echo "ThreadSanitizer: no report over $repeat runs of $filter"
