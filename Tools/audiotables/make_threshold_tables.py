#!/usr/bin/env python3
"""Writes the absolute threshold tables of the sound encoder's masking model.

Three rows of 513 values, one per sample rate (32000, 44100, 48000 Hz), one per FFT line, in the
model's energy scale (squared magnitudes of a 1024-point FFT of Hann-windowed 16-bit samples).
Each row is a smooth threshold in quiet (Terhardt's curve in dB) fitted to its anchors: the value of
line 0, the minimum and the line that holds it, and the line from which every value is the ceiling.

    Tools/audiotables/make_threshold_tables.py > Main/movie/audio/AbsoluteThresholdTables.cpp
"""
import math

CEILING = 60776765194240.0
# rate, value of line 0, minimum, line of the minimum, first line at the ceiling
ANCHORS = [
    (32000, 1.01563e10, 4861.13, 104, 480),
    (44100, 4.88357e8, 4849.95, 76, 464),
    (48000, 2.47592e8, 4849.95, 68, 428),
]


def terhardt(f_khz, rise):
    return 3.64 * f_khz ** -0.8 - 6.5 * math.exp(-0.6 * (f_khz - 3.3) ** 2) + rise * f_khz ** 4


def argmin(fn, lo, hi):
    for _ in range(200):
        a, b = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if fn(a) < fn(b):
            hi = b
        else:
            lo = a
    return (lo + hi) / 2


def row(rate, line0, minimum, min_line, ceiling_line):
    step = rate / 1024 / 1000  # kHz per line
    low_db, top_db = 10 * math.log10(minimum), 10 * math.log10(CEILING)

    def curve(rise):
        # Frequencies are stretched so the curve's minimum falls on the anchor line.
        centre = argmin(lambda f: terhardt(f, rise), 1.0, 6.0)
        warp = centre / (min_line * step)
        offset = low_db - terhardt(min_line * step * warp, rise)
        return lambda line: terhardt(line * step * warp, rise) + offset

    # The rise of the high end is chosen so the curve meets the ceiling half a line below its anchor.
    lo, hi = 1e-6, 1.0
    for _ in range(200):
        mid = math.sqrt(lo * hi)
        if curve(mid)(ceiling_line - 0.5) < top_db:
            lo = mid
        else:
            hi = mid
    db = curve(hi)
    values = [line0]
    for line in range(1, 513):
        values.append(CEILING if line >= ceiling_line else min(CEILING, 10 ** (db(line) / 10)))
    values[min_line] = minimum
    assert min(range(513), key=lambda i: values[i]) == min_line
    assert values[ceiling_line - 1] < CEILING
    return values


def main():
    print("// Written by Tools/audiotables/make_threshold_tables.py; do not edit.")
    print('#include "Main/movie/audio/AbsoluteThresholdTables.h"')
    print()
    print("const double kAbsoluteThreshold[3][513] = {")
    for anchors in ANCHORS:
        values = row(*anchors)
        print("    {  // %d Hz" % anchors[0])
        for i in range(0, 513, 6):
            cells = ["%.6g" % v if v != CEILING else "%.1f" % v for v in values[i:i + 6]]
            print("        " + ", ".join(cells) + ",")
        print("    },")
    print("};")


if __name__ == "__main__":
    main()
