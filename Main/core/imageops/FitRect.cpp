/*
 * Works out, in integers, where a picture of one size lands in a box of another. The two fitting
 * calls share one routine and differ in whether a smaller source grows; filling takes the other
 * branch of the same cross-product comparison, so the box is covered instead of contained.
 * Products are formed in 64 bits, so large sizes do not overflow.
 */
#include "Main/core/imageops/FitRect.h"

#include <algorithm>
#include <cstdint>

namespace {

int Half(int difference)
{
    return difference >> 1;
}

int Scaled(int64_t a, int64_t b, int64_t c)
{
    return static_cast<int>((a * b + c / 2) / c);
}

// A w x h rectangle centred in a bw x bh box; an odd difference leaves the extra pixel after it.
RECT Centred(int w, int h, int bw, int bh)
{
    const int left = Half(bw - w), top = Half(bh - h);
    return RECT{left, top, left + w, top + h};
}

int Fit(int sw, int sh, int bw, int bh, RECT* out, bool enlarge)
{
    if (sw <= 0 || sh <= 0) {
        *out = RECT{0, 0, 0, 0};
        return 0;
    }
    int w = sw, h = sh;
    if (enlarge || sw > bw || sh > bh) {
        // Compares the two shapes without dividing. 1920x1080 into 500x500 gives a = 540000 and b
        // = 960000, so the width is 500 and the height 540960 / 1920 = 281.
        const int64_t a = int64_t(sh) * bw, b = int64_t(sw) * bh;
        if (a == b)
            w = bw, h = bh;
        else if (b < a)
            w = Scaled(sw, bh, sh), h = bh;
        else
            w = bw, h = Scaled(sh, bw, sw);
    }
    *out = Centred(std::max(w, 1), std::max(h, 1), bw, bh);
    return out->right;
}

} // namespace

int FitRectShrink(int sw, int sh, int bw, int bh, RECT* out)
{
    return Fit(sw, sh, bw, bh, out, false);
}

int FitRect(int sw, int sh, int bw, int bh, RECT* out)
{
    return Fit(sw, sh, bw, bh, out, true);
}

void FitRectFill(int sw, int sh, int bw, int bh, RECT* out, RECT* source)
{
    if (sw <= 0 || sh <= 0 || bw <= 0 || bh <= 0) {
        *out = RECT{0, 0, 0, 0};
        if (source)
            *source = RECT{0, 0, 0, 0};
        return;
    }
    const int64_t a = int64_t(sh) * bw, b = int64_t(sw) * bh;
    int w, h;
    if (a == b)
        w = bw, h = bh;
    else if (b < a)
        w = bw, h = Scaled(sh, bw, sw);
    else
        w = Scaled(sw, bh, sh), h = bh;
    w = std::max(w, 1);
    h = std::max(h, 1);
    *out = Centred(w, h, bw, bh);
    if (source) {
        // The box taken back to source scale: 1920x1080 over 500x500 is drawn 889 wide, so cw is
        // 960000 / 889 = 1079 and the part runs from column 420 to 1499.
        const int cw = static_cast<int>(int64_t(sw) * bw / w), ch = static_cast<int>(int64_t(sh) * bh / h);
        *source = Centred(cw, ch, sw, sh);
    }
}

int FitSizeShrink(int sw, int sh, int* width, int* height)
{
    int w = *width, h = *height;
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) {
        *width = std::max(sw, 0), *height = std::max(sh, 0);
        return 0;
    }
    if (sw > w || sh > h) {
        const int64_t a = int64_t(sw) * h, b = int64_t(sh) * w;
        if (a != b) {
            if (a < b)
                w = Scaled(sw, h, sh);
            else
                h = Scaled(sh, w, sw);
        }
    }
    else {
        w = sw, h = sh;
    }
    // Tries 8, 4, then 2. 4000x3000 into 1000x1000 needs 1000x750, which a quarter still gives, so
    // the answer is 2.
    for (int code = 3; code > 0; --code) {
        const int f = 1 << code;
        if (sw >= int64_t(f) * w && sh >= int64_t(f) * h) {
            *width = (sw + f - 1) / f;
            *height = (sh + f - 1) / f;
            return code;
        }
    }
    *width = sw;
    *height = sh;
    return 0;
}
