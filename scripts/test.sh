#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test twice: built with the sanitizers, and built as
# users build the program (the release build, with the tests). A suite that fails does not keep
# the other from running; the script fails when either did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
status=0
for preset in test release-test; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)" || status=1
done
exit "$status"
