#pragma once

// The steps of the SIMD motion searches, shared by the SSE2 and AVX2 kernel files so that both
// visit the same positions in the same order and answer alike; only the distance arithmetic, the
// type D, differs. D is made from the macroblock (D(macroblock, lx, h), h a multiple of 4) and gives:
//   Limited(p, limit)  whole-sample distance at p, or a value above limit once past it
//   Whole(p)           whole-sample distance at p
//   Half(p, hx, hy, limit)  half-sample distance at p, or a value above limit once past it
//   Cross(p, d)        the four half-sample distances left, right, above and below p
// Each file includes this once, for its own D. Nothing here may be a non-template function with
// outside linkage: the AVX2 file is compiled for a newer processor, and the linker could hand its
// copy to the SSE2 callers.

#include <cstdint>

namespace {
namespace search_steps {

inline int Clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

// The half-sample positions around the whole-sample winner, on the reconstruction, kept inside the
// picture: the centre, its four neighbours, then the one diagonal between the better horizontal
// and the better vertical neighbour. Answers the best distance and writes its position in half
// samples.
template <class D>
int HalfSampleStep(const D& distance, const uint8_t* reference, int lx, int bestX, int bestY, int h, int width,
                   int height, int* outX, int* outY, int centre = -1)
{
    const int x2 = 2 * bestX;
    const int y2 = 2 * bestY;
    const bool left = x2 > 0, right = x2 < 2 * (width - 16), up = y2 > 0, down = y2 < 2 * (height - h);
    int best2X = x2;
    int best2Y = y2;
    // The centre's distance, unless the whole-sample search measured it on this same picture.
    int dmin = centre >= 0 ? centre : distance.Whole(reference + bestY * lx + bestX);
    // The four neighbours are measured whole, since they choose the diagonal; the diagonal may
    // give up early.
    auto consider = [&](int x, int y, int limit = 65536) {
        const int d = distance.Half(reference + (y >> 1) * lx + (x >> 1), x & 1, y & 1, limit);
        if (d < dmin) {
            dmin = d;
            best2X = x;
            best2Y = y;
        }
        return d;
    };
    constexpr int kNone = 1 << 30;
    int dl, dr, du, dd;
    if (left && right && up && down && dmin) {
        // All four at once: each row's loads serve the left and right neighbours, and the rows
        // above and below give the upper and lower ones. Then taken in the same order.
        int d[4];
        distance.Cross(reference + bestY * lx + bestX, d);
        auto take = [&](int found, int x, int y) {
            if (!dmin)
                return kNone;
            if (found < dmin) {
                dmin = found;
                best2X = x;
                best2Y = y;
            }
            return found;
        };
        dl = take(d[0], x2 - 1, y2);
        dr = take(d[1], x2 + 1, y2);
        du = take(d[2], x2, y2 - 1);
        dd = take(d[3], x2, y2 + 1);
    } else {
        dl = left && dmin ? consider(x2 - 1, y2) : kNone;
        dr = right && dmin ? consider(x2 + 1, y2) : kNone;
        du = up && dmin ? consider(x2, y2 - 1) : kNone;
        dd = down && dmin ? consider(x2, y2 + 1) : kNone;
    }
    const int sx = dl < dr ? -1 : dr < kNone ? 1 : 0;
    const int sy = du < dd ? -1 : dd < kNone ? 1 : 0;
    if (sx && sy && dmin)
        consider(x2 + sx, y2 + sy, dmin);
    *outX = best2X;
    *outY = best2Y;
    return dmin;
}

// Candidates first, each moved inside the window; then single steps to the best of the four
// neighbours while one is better. A candidate or step replaces the best only when strictly better,
// so ties keep the earlier one (the zero vector comes first).
template <class D>
int Predictive(const uint8_t* search, const uint8_t* reference, const uint8_t* macroblock, int lx, int x0, int y0,
               int sx, int sy, int h, int width, int height, const int* candidates, int count, int* outX, int* outY)
{
    const int xmin = x0 - sx > 0 ? x0 - sx : 0;
    const int xmax = x0 + sx < width - 16 ? x0 + sx : width - 16;
    const int ymin = y0 - sy > 0 ? y0 - sy : 0;
    const int ymax = y0 + sy < height - h ? y0 + sy : height - h;
    const D distance(macroblock, lx, h);
    int bestX = x0;
    int bestY = y0;
    int dmin = distance.Limited(search + y0 * lx + x0, 65536);
    int tried[2 * 8] = {x0, y0};
    int triedCount = 1;
    for (int c = 0; c < count && dmin; ++c) {
        const int x = Clamp(x0 + candidates[2 * c], xmin, xmax);
        const int y = Clamp(y0 + candidates[2 * c + 1], ymin, ymax);
        // Neighbours often agree: a place measured already could not win again.
        bool seen = false;
        for (int t = 0; t < triedCount && !seen; ++t)
            seen = tried[2 * t] == x && tried[2 * t + 1] == y;
        if (seen)
            continue;
        if (triedCount < 8) {
            tried[2 * triedCount] = x;
            tried[2 * triedCount + 1] = y;
            ++triedCount;
        }
        const int d = distance.Limited(search + y * lx + x, dmin);
        if (d < dmin) {
            dmin = d;
            bestX = x;
            bestY = y;
        }
    }
    // Each step lowers the distance, so the walk ends; the cap only bounds a long slope.
    static constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    int from = -1; // the step that led here: its reverse is the centre just left
    for (int walk = 0; walk < 64 && dmin; ++walk) {
        int step = -1;
        const int cx = bestX;
        const int cy = bestY;
        for (int s = 0; s < 4; ++s) {
            if (from >= 0 && s == (from ^ 1))
                continue;
            const int x = cx + kSteps[s][0];
            const int y = cy + kSteps[s][1];
            if (x < xmin || x > xmax || y < ymin || y > ymax)
                continue;
            const int d = distance.Limited(search + y * lx + x, dmin);
            if (d < dmin) {
                dmin = d;
                bestX = x;
                bestY = y;
                step = s;
            }
        }
        if (step < 0)
            break;
        from = step;
    }
    // The best distance is whole (a search stopped early only ever answers above the best).
    return HalfSampleStep(distance, reference, lx, bestX, bestY, h, width, height, outX, outY,
                          search == reference ? dmin : -1);
}

} // namespace search_steps
} // namespace
