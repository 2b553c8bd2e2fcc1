#!/usr/bin/env bash
# The face search's speed against OpenCV 4.6's Haar detector (haarcascade_frontalface_default, scale
# factor 1.1, 3 neighbours, one thread) on the same colour pictures, loop against loop in interleaved
# rounds (bench/rounds.py), each timed by its own processor time, in milliseconds per megapixel: the
# closing table of bench/kallidor/compare_faces.py, without its recall and false-face tables (run that
# script for those). The pictures are its benchmark set (Debian's python3-skimage and tuxpaint-data).
#   bench/face_search.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target kallidor kallidor_search -j3 >/dev/null
# Debian's OpenCV is for the system's Python.
/usr/bin/python3 bench/kallidor/compare_faces.py build/bench --speed
