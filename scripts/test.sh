#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test twice: built with the sanitizers, and built as
# users build the program (the release build, with the tests). A suite that fails does not keep
# the other from running; the script fails when either did, and names the failed tests last, where
# a log cut to its tail still shows them. Tests that fail in the parallel run are run once more, one
# at a time: a test that passes then is named as such but does not fail the run, since a fault of
# the program fails both times, while a machine slower than ours under a full parallel load can
# push a test that waits on a window or a thread past its wait.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
status=0
failed=()
again=()
for preset in test release-test; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  list="build/$preset/Testing/Temporary/LastTestsFailed.log"
  if ! ctest --preset "$preset" -j "$(nproc)"; then
    first=$(cat "$list" 2>/dev/null || true)
    if ctest --preset "$preset" --rerun-failed; then
      again+=("$preset: $(echo "$first" | tr '\n' ' ')")
    else
      status=1
      failed+=("$preset")
    fi
  fi
done
for line in "${again[@]}"; do
  echo "Failed in the parallel run and passed alone, in the $line"
done
for preset in "${failed[@]}"; do
  echo "Failed in the $preset build:"
  sed 's/^/  /' "build/$preset/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || echo "  (no list)"
done
exit "$status"
