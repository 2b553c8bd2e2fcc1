#!/bin/bash
# Runs a test program on a virtual X display of its own: the server picks a free display number
# itself, so that several of these can run at once.
#   run-under-xvfb.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
work=$(mktemp -d)
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
if ! read -r -t 30 display <"$work/display"; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
# The inputs a test makes with ffmpeg are coded with one thread, the same on every machine.
PATH="$(cd "$(dirname "$0")" && pwd)/one-thread:$PATH"
export PATH
"$@"
