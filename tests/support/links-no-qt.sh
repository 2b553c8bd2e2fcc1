#!/bin/bash
# Fails when the program loads a Qt library: the models under test stand without the window layer.
#   links-no-qt.sh PROGRAM
set -euo pipefail
libraries=$(ldd "$1")
if grep -q 'libQt' <<<"$libraries"; then
    echo "$1 loads Qt:" >&2
    grep 'libQt' <<<"$libraries" >&2
    exit 1
fi
echo "$1 loads no Qt"
