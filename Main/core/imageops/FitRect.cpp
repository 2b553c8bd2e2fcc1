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

int Fit(int sw, int sh, int bw, int bh, RECT* out, bool enlarge)
{
    if (sw <= 0 || sh <= 0) {
        *out = RECT{0, 0, 0, 0};
        return 0;
    }
    int w = sw, h = sh;
    if (enlarge || sw > bw || sh > bh) {
        const int64_t a = int64_t(sh) * bw, b = int64_t(sw) * bh;
        if (a == b)
            w = bw, h = bh;
        else if (b < a)
            w = Scaled(sw, bh, sh), h = bh;
        else
            w = bw, h = Scaled(sh, bw, sw);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    out->left = Half(bw - w);
    out->top = Half(bh - h);
    out->right = out->left + w;
    out->bottom = out->top + h;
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
    out->left = Half(bw - w);
    out->top = Half(bh - h);
    out->right = out->left + w;
    out->bottom = out->top + h;
    if (source) {
        const int cw = static_cast<int>(int64_t(sw) * bw / w), ch = static_cast<int>(int64_t(sh) * bh / h);
        source->left = Half(sw - cw);
        source->top = Half(sh - ch);
        source->right = source->left + cw;
        source->bottom = source->top + ch;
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
