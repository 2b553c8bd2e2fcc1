#!/usr/bin/env python3
"""The edge composition rules written out plainly, as the reference the edge test checks against.

    edge_reference.py <case file> <mode: colour|tinted|fade> <edge colour>

The case file holds, as lines of integers: the edge rectangle, the picture rectangle (target
coordinates), the target's width and height, then the target, picture, colour and mask pixels
(three channels each, in byte order, row by row). Prints the composed target the same way.
"""

import sys


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def main():
    lines = open(sys.argv[1]).read().split("\n")
    mode, k = sys.argv[2], int(sys.argv[3])
    el, et, er, eb = map(int, lines[0].split())
    pl, pt, pr, pb = map(int, lines[1].split())
    w, h = map(int, lines[2].split())
    def grid(line, gw, gh):
        v = list(map(int, line.split()))
        return [[v[(y * gw + x) * 3:(y * gw + x) * 3 + 3] for x in range(gw)] for y in range(gh)]
    target = grid(lines[3], w, h)
    picture = grid(lines[4], pr - pl, pb - pt)
    colour = grid(lines[5], er - el, eb - et)
    mask = grid(lines[6], er - el, eb - et)
    kc = [k & 255, (k >> 8) & 255, (k >> 16) & 255]
    for y in range(max(et, 0), min(eb, h)):
        for x in range(max(el, 0), min(er, w)):
            mx, my = x - el, y - et
            m = mask[my][mx][0 if mode == "fade" else 2]
            inside = pl <= x < pr and pt <= y < pb
            t = target[y][x]
            p = picture[y - pt][x - pl] if inside else t
            out = list(t)
            for ch in range(3):
                tv, pv = t[ch], p[ch]
                if mode == "colour":
                    cv = colour[my][mx][ch]
                    if m == 255:
                        out[ch] = pv
                    elif 127 <= m < 130:
                        out[ch] = cv
                    elif 130 <= m < 255:
                        out[ch] = cv + trunc_div((m - 128) * (pv - cv), 128)
                    elif 0 < m < 127:
                        out[ch] = tv + trunc_div(m * (cv - tv), 128)
                elif mode == "tinted":
                    kv = kc[ch]
                    if not inside:
                        if m > 0:
                            out[ch] = tv + trunc_div(m * (kv - tv), 256)
                    elif m == 255:
                        out[ch] = pv
                    elif 128 <= m < 255:
                        out[ch] = kv + trunc_div((pv - kv) * (m - 128), 128)
                    elif 0 < m < 128:
                        out[ch] = tv + trunc_div(m * (kv - tv), 128)
                else:
                    if inside:
                        if m == 255:
                            out[ch] = pv
                        elif 1 < m < 255:
                            out[ch] = tv + trunc_div(m * (pv - tv), 256)
            target[y][x] = out
    print(" ".join(str(c) for row in target for px in row for c in px))


if __name__ == "__main__":
    main()
