#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test twice: built with the sanitizers, and built as
# users build the program (the release build, with the tests). A suite that fails does not keep
# the other from running; the script fails when either did, and names the failed tests last, where
# a log cut to its tail still shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
status=0
failed=()
for preset in test release-test; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  if ! ctest --preset "$preset" -j "$(nproc)"; then
    status=1
    failed+=("$preset")
  fi
done
for preset in "${failed[@]}"; do
  echo "Failed in the $preset build:"
  sed 's/^/  /' "build/$preset/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || echo "  (no list)"
done
exit "$status"
