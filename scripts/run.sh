#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
exec ./build/release/bin/tavelor "$@"
